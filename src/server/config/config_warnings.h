// What the log tells an administrator about a configuration that works but is not what it seems:
// at start, sessions that go unencrypted unless their clients ask (no [Encryption] list) and
// PassKey passwords that cannot be read because the database key file is not set or cannot be
// used; at a failed login, that the key is missing.
//
// Threads: the server thread at start (cfg_log_start_warnings, which moves the data-source and user
// files' positions); a client handler's session thread (cfg_passkey_problem).
#pragma once

#include <string>

class Config;

// True when a section of the data-source file, or with Security odbc of the user file, names a
// PassKey.
bool cfg_names_pass_key(Config& config);

// Writes the start's warnings (class C, warning level, so that the default level shows them).
void cfg_log_start_warnings(Config& config);

// Why the PassKey password of id could not be decrypted, for the log: "the database key is
// missing: ZV_DBKEYFILE is not set (PassKey 'id' cannot be decrypted)", or with the key file that
// cannot be used, or, when the key file is in order, that the value does not decrypt with it.
std::string cfg_passkey_problem(const char* id);
