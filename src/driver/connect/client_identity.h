// The client identity values sent with a login: process id, program path, thread id, user id and
// operating-system user name, each as text ("" when there is none).
//
// Threads: any; each call writes only the caller's area.
#pragma once

#include <cstddef>

namespace vrexdrv {

void client_process_id(char* out, size_t size);
// The program's path as started (the first word of the command line, at most 500 characters),
// never its arguments: a command line can hold a password and the server logs this value.
void client_process_name(char* out, size_t size);
void client_thread_id(char* out, size_t size);
// Nothing on this platform.
void client_user_id(char* out, size_t size);
// The operating-system user name; "" when it cannot be had.
void client_user_name(char* out, size_t size);

} // namespace vrexdrv
