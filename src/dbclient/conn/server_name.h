// Parsing the server part of a database name ("host", "host:service", ":service",
// "[v6addr]:service") into host and service texts. The parser works on its own copy of the
// text, never on the caller's.
//
// Threads: one thread uses the library.
#pragma once

#include <string>

// Service used when a server text names none.
inline constexpr const char* IDB_DEFAULT_SERVICE = "zelvdb";

// Splits server text s (null or empty: the default server, see below) into host and service.
// default_service may be null. Without s and without a default service the ZV_DBSERVER value
// (copied at initialisation) is parsed instead. An empty host becomes "localhost", a missing or
// empty service "zelvdb".
void idb__parse_server(const char* s, const char* default_service, std::string& host, std::string& service);

// The default server: parses dbserver (the ZV_DBSERVER value, may be null) by the same rules.
void idb__parse_server_default(int mode, const char* dbserver, const char* default_service, std::string& host,
                               std::string& service);
