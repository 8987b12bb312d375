// The stand-in database server inside a fuzz process: zvdbsrv's server loop over the databases
// of a root folder, on a free loopback port, served by a thread of its own until the process exits
// (stopped by an exit handler before the statics it uses are destroyed). Entries that need a database (SQL,
// whole sessions) talk to it through the client library as they would to a real server, without starting a
// process for each input.
//
// Threads: the server thread owns the stand-in's state; callers only read address().
#pragma once

#include <string>

// Starts the stand-in on root once per process (later calls return the first one's address):
// "127.0.0.1:<port>", or "" when it could not start. The address comes once the stand-in listens
// and has loaded its databases: a connection made at once waits in the queue until its thread
// serves it.
const std::string& fuzz_standin_address(const std::string& root);
