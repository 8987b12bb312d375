// Logon of the client library: the public idb_logon that replaces the credentials, and the logon
// of one connection, which the connection set-up runs when a connection is new or marked
// for re-logon: the legacy logon (3/14, servers of protocol revision 20 and below) or the salted
// logon (3/30 then 3/31, revision 21 and above).
//
// Requests 3/14 and 3/31 carry a password text or a challenge response; their send area is wiped
// after the exchange and they are never dumped into the trace.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"
#include "dbproto/conditions.h"

struct idb_client;
struct idb_server;

// Chooses credentials (credential choice of cred_choose.h, with ZV_DBUSER and ZV_DBPASSWORD) and
// stores them in the client state. 0, or -1 with the previous credentials kept.
int idb__set_credentials(idb_client* client, const char* user, const char* password);

// Logs the connection on with the client's credentials. Returns the status condition: 0 on
// success, the server's refusal, -4 for an unsupported logon form, or -1 when the exchange failed
// (the last status is then in status[0] and status[9]).
int idb__logon(idb_server* server, int32_t* status);
int idb__logon_legacy(idb_server* server, int32_t* status);
int idb_logon2a(idb_server* server, int32_t* status);
