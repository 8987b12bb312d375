// The listener and the client handler's start: the listen sockets and their poll loop, one
// client-handler process per ODBC connection (or the session served in-process from foreground
// level 2), the shared segment with the key pair and the request channel, and the list of client
// handlers that the status page walks.
//
// Threads: run_listener runs on the server thread; the child list is guarded by its lock
// (first_child takes it, unlock_child_list releases it); child_connect runs on a client handler's
// child thread.
#pragma once

struct ChildRecord;

// Opens the listen sockets of the three services (empty: none) and polls them until a failure;
// returns 1 then.
int run_listener(const char* service, const char* http_service, const char* https_service, int foreground);

// Access check and session on a connected socket: 0 after a normal session, 1 otherwise.
int handle_connection(int socket);

// The client handler's start: maps the segment, sets up the crypto layer when the segment has a key
// area, then handle_connection. Returns the handler's exit code.
int child_connect(int socket, int segment);

// The registered client handlers, for the status page: first_child takes the child-list lock and
// returns the first registered record (or null, the lock still held); next_child the one after;
// unlock_child_list releases the lock.
ChildRecord* first_child();
ChildRecord* next_child(ChildRecord* record);
void unlock_child_list();

// Releases the segment, its events and mutex, the child-list lock and the crypto layer.
void listener_cleanup();
