// Service names of the product that the system's services database may not know.
//
// The TCP layer asks the system first (getservbyname); this table is the fallback, so a machine
// without /etc/services entries for the product still resolves "zelvdb" and "vrexodbc".
// Threads: any; the table is constant.
#pragma once

// The TCP port of a product service name, or -1 when the name is not one of ours.
int platform_service_port(const char* name);
