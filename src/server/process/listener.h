// The listener and the client handler's start: the listen sockets and their poll loop, one
// client-handler process per ODBC connection (or the session served in-process from foreground
// level 2), the shared segment with the key pair and the request channel, and the list of client
// handlers (child_list.h) that the status page walks.
//
// Threads: run_listener runs on the server thread, which also serves, from foreground level 2,
// sessions; the status page has threads of its own (http_server.h); ipc_response_thread answers
// the channel; one pipe watcher per
// client handler copies its output into the log; wait-list threads run child_exit_callback. The
// child list is guarded by its lock. child_connect runs on a client handler's child thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens the listen sockets of the three services (empty: none) and polls them until a failure
// (returns 1) or a stop request (returns 0 within one poll round).
int run_listener(const char* service, const char* http_service, const char* https_service, int foreground);
// Asks run_listener to close its sockets and return, at once from its poll; a run_listener not yet
// started returns at its start. Any thread.
void listener_request_stop();

// Accepts one connection on the listen socket and starts its client handler (the listener's
// command words and options in front of the socket, segment and id words), or from foreground
// level 2 serves it on the calling thread.
void spawn_client_handler(int listen_socket, int foreground, FILE* log,
                          const std::vector<std::string>& command, const std::vector<std::string>& options);

// The sessions being served on the listener's own thread (foreground level 2): 0 or 1. Any thread.
int sessions_in_listener();

// Access check and session on a connected socket: 0 after a normal session, 1 otherwise.
int handle_connection(int socket);

// The client handler's start: maps the segment, sets up the crypto layer when the segment has a key
// area, then handle_connection. Returns the handler's exit code.
int child_connect(int socket, int segment);
// A client handler that found the configuration invalid: closes its connection and asks the
// listener whether it is the one of its interval to log why (true; also when the listener cannot
// be asked), the others being counted there.
bool child_config_refused(int socket, int segment);

// Called with a client handler's process descriptor when its process has ended (exit: how; null
// when unknown): logs a handler ended by a signal or with a failure code, with its peer and user,
// and forgets it.
struct PlatformExit;
void child_exit_callback(int pidfd, const PlatformExit* exit);

// Releases the segment, its events and mutex, the response thread and the crypto layer. Only once
// the thread that ran run_listener has left it (and with it the set-up before: the crypto layer's
// start, say), since everything released is that thread's too; a stop asked for is then forgotten.
void listener_cleanup();
