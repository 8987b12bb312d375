// The system service manager (systemd) seen from a program that installs itself as a service: the
// unit file that names the program, and the status messages a running service sends to the
// manager. No manager command is ever run; the administrator enables and starts the unit.
//
// Unit folder: $VREX_SYSTEMD_DIR, else /etc/systemd/system. A unit is "<name>.service" with a
// description, the program path as ExecStart, one environment setting that tells the program it
// runs as that service, the user it runs as, and the manager's start, restart and stop rules.
// Status messages are datagrams to the socket named by $NOTIFY_SOCKET ("READY=1", "STOPPING=1",
// "STATUS=..."), sent only when the variable is set.
//
// Threads: any; nothing is kept between calls.
#pragma once

#include <string>

// The folder units are written to.
std::string platform_unit_dir();

// Whether name can be a unit name: 1 to 79 characters of letters, digits and "_-.:@", not starting
// with '.'.
bool platform_unit_name_valid(const char* name);

// Whether user can be a unit's service user: 1 to 32 characters of letters, digits and "_-.", not
// starting with '-'.
bool platform_unit_user_valid(const char* user);

// Writes "<name>.service" into the unit folder through a temporary file and a rename (mode 0644):
// Description, After= and Wants= on network-online.target, Type=notify, ExecStart with program
// (quoted, so blanks and quotes survive), Environment=<env_name>=<name>, User=<user>,
// Restart=on-failure and KillMode=mixed (the stop signal goes to the program alone). Returns 0
// created, 1 replaced an existing unit, -1 with errno set (EINVAL for a name or user that the
// checks above refuse, or texts with a line feed).
int platform_unit_write(const char* name, const char* description, const char* program, const char* env_name,
                        const char* user);

// Removes "<name>.service" from the unit folder: 0 removed, 1 not there, -1 with errno set.
int platform_unit_remove(const char* name);

// Sends state (lines "KEY=value") to the manager. 0 sent, 1 no manager listening ($NOTIFY_SOCKET
// unset), -1 with errno set.
int platform_notify(const char* state);
