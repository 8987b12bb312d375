// Data-source records: the databases a data source names, with their logon users and passwords.
// The records are read from the data-source file by the connection start of a client handler;
// Config holds the current one and the temporary data source's list.
//
// Threads: one client handler thread.
#pragma once

#include <string>
#include <vector>

// One database of a data source and the logon used for it.
struct DsnDatabase {
    std::string name;
    std::string user;
    std::string password;
};

struct DsnEntry {
    std::string name;
    std::vector<DsnDatabase> databases;
};

// Overwrites every password of the list with 0x55 over its whole length.
void dsn_wipe_passwords(std::vector<DsnDatabase>& databases);
