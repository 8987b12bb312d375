// Data-source records: the databases a data source names with their logins, its repositories,
// lists, options and flag word. The records are read from the data-source file while a client
// handler sets up its connection; Config holds the current one and the temporary data source's
// database list. Passwords are overwritten with 0x55 before their memory goes.
//
// Threads: one client handler thread.
#pragma once

#include <string>
#include <vector>

// Flag word of a data source.
inline constexpr unsigned DSN_WRITE_MASK = 3; // EnableWrite: 0 readonly, 1 limited, 2 full
inline constexpr unsigned DSN_WRITE_LIMITED = 1;
inline constexpr unsigned DSN_WRITE_FULL = 2;
inline constexpr unsigned DSN_NO_PRIMARY_KEYS = 4; // PrimaryKeys = no
inline constexpr unsigned DSN_USE_DOUBLE = 8;      // UseDouble
inline constexpr unsigned DSN_LOCKS_SET = 0x10;    // UseLocks = set / yes
inline constexpr unsigned DSN_LOCKS_DB = 0x20;     // UseLocks = db
inline constexpr unsigned DSN_ENCRYPTION = 0x40;   // unencrypted connections refused
inline constexpr unsigned DSN_DEFAULT_FLAGS = DSN_USE_DOUBLE;

// Wipes a password text over its whole buffer with 0x55 (a write the compiler may not drop).
void dsn_wipe_text(std::string& text);

// One database of a data source and the login used for it.
struct DsnDatabase {
    std::string database;
    std::string login;
    std::string password;
    std::string pass_key; // id in the passwords file
    std::string alias;    // upper-cased
    ~DsnDatabase() { dsn_wipe_text(password); }
};

struct DsnEntry {
    std::string name;
    std::vector<DsnDatabase> databases;
    std::vector<std::string> repositories;
    std::string options, qualifier, rowid_name;
    std::string group_read_list, group_write_list, user_list, write_list;
    bool temporary = false; // the "~$" data source: its databases belong to Config's list
    unsigned flags = DSN_DEFAULT_FLAGS;
    char escape_char = '\\'; // 0: no escape character
};

// Overwrites every password of the list with 0x55 over its whole length.
void dsn_wipe_passwords(std::vector<DsnDatabase>& databases);
