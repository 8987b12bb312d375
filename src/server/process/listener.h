// The listener and the client handler's start: the listen sockets and their poll loop, one
// client-handler process per ODBC connection (or the session served in-process from foreground
// level 2), the shared segment with the key pair and the request channel, and the list of client
// handlers (child_list.h) that the status page walks.
//
// Threads: run_listener runs on the server thread; child_connect on a client handler's child
// thread.
#pragma once

// Opens the listen sockets of the three services (empty: none) and polls them until a failure;
// returns 1 then.
int run_listener(const char* service, const char* http_service, const char* https_service, int foreground);

// Access check and session on a connected socket: 0 after a normal session, 1 otherwise.
int handle_connection(int socket);

// The client handler's start: maps the segment, sets up the crypto layer when the segment has a key
// area, then handle_connection. Returns the handler's exit code.
int child_connect(int socket, int segment);

// Releases the segment, its events and mutex, the child-list lock and the crypto layer.
void listener_cleanup();
