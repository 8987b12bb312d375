// User and host names of the running process, for handshakes, "user=" restrictions and traces.
// Threads: any.
#pragma once

#include <cstddef>

// Name of the effective user (from the password database). Returns 0 and the NUL-terminated name
// in buf, or -1 (buf empty when size > 0) when the user is unknown or the name does not fit.
int platform_user_name(char* buf, std::size_t size);

// Host name of this machine. Returns 0 and the NUL-terminated name, or -1 (buf empty when
// size > 0) when it cannot be read or does not fit.
int platform_host_name(char* buf, std::size_t size);
