// What the log tells an administrator about a configuration that works but is not what it seems:
// at start, sessions that go unencrypted unless their clients ask (no [Encryption] list),
// temporary data sources that let clients which have not logged in name any database host,
// PassKey passwords that cannot be read because the database key file is not set or cannot be
// used, data sources that name no database, data sources that allow writes without locks
// (concurrent writers then lose updates); at a failed login, that the key is missing. Users who
// log in with the empty password are warned about whenever the files are read and checked
// (Config::CheckKeys: at start and at each edit the listener takes). A data source whose
// value of a guard cannot be taken stops the start; a key not understood, in any of the files, has
// stopped it in Config::Setup before.
//
// Threads: the server thread at start (cfg_check_start, which moves the data-source and user
// files' positions); a client handler's session thread (cfg_passkey_problem).
#pragma once

#include <string>

class Config;

// True when a section of the data-source file, or with Security odbc of the user file, names a
// PassKey.
bool cfg_names_pass_key(Config& config);

// Writes the start's warnings (class C, warning level, so that the default level shows them) and
// checks the data sources and users: 0, or 1 when a data source has a bad value of a setting that
// guards access (or a section a key not understood that an edit brought in after Setup).
int cfg_check_start(Config& config);

// Why the PassKey password of id could not be read, for the log: that the passwords file does not
// hold the id; else "the database key is missing: ZV_DBKEYFILE is not set (PassKey 'id' cannot be
// decrypted)", or with the key file that cannot be used and why, or, when the key file is in
// order, that the value does not decrypt with it. The key file's problem is said here only, once
// per failed login.
std::string cfg_passkey_problem(Config& config, const char* id);
