// User records of the user file: the user id, full name, password or passwords-file id, groups.
// The password is overwritten with 0x55 before its memory goes.
//
// Threads: one client handler thread (the status page lists them in the listener).
#pragma once

#include <string>

#include "server/config/dsn_entry.h"

struct UserEntry {
    std::string id; // the section name
    std::string name;
    std::string password;
    std::string pass_key;
    std::string group_list; // comma-separated
    int line = 0;           // of the section header in the user file (0: not known)
    ~UserEntry() { dsn_wipe_text(password); }
};

// Overwrites the record's password with 0x55 over its whole length.
void user_wipe_password(UserEntry& user);
