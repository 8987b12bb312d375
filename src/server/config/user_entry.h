// User records of the user file: a user's name, password and the data sources open to them.
//
// Threads: one client handler thread.
#pragma once

#include <string>
#include <vector>

struct UserEntry {
    std::string name;
    std::string password;
    std::vector<std::string> data_sources;
};

// Overwrites the record's password with 0x55 over its whole length.
void user_wipe_password(UserEntry& user);
