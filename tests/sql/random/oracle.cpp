// The SQLite oracle (see oracle.h).
#include "random/oracle.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "support/sql_case_file.h"

namespace sql_random {

namespace {

// Fifteen significant digits hide the noise in a double's last bits and drop trailing zeros: 0.1 +
// 0.2 is written "0.3", and 3.0 is written "3".
std::string real_text(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

// A value in the written form of a column of type letter.
std::string written(sqlite3_stmt* st, int i, char letter) {
    // The type is read before any value is fetched, because a fetch that converts the value leaves
    // SQLite's answer about its type undefined.
    int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return "NULL";
    // A letter other than R, I, T, D and L, such as the '?' that query() passes for a column
    // without one, leaves the choice to the value: a 2.5 is then written as a real.
    if (letter == 'R' ||
        (letter != 'I' && letter != 'T' && letter != 'D' && letter != 'L' && type == SQLITE_FLOAT))
        return real_text(sqlite3_column_double(st, i));
    // A fraction in an integer column stays visible: 2.5 is written "2.5", where
    // sqlite3_column_int64 would cut it to 2 and hide a difference.
    if (letter == 'I' && type == SQLITE_FLOAT)
        return real_text(sqlite3_column_double(st, i));
    if (letter == 'I' || type == SQLITE_INTEGER)
        return std::to_string(sqlite3_column_int64(st, i));
    // Text, and a float under T, D or L, is taken in SQLite's own text form. An empty string
    // becomes "(empty)", which load() turns back into an empty string.
    const unsigned char* text = sqlite3_column_text(st, i);
    std::string s = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    return s.empty() ? "(empty)" : s;
}

// i32(x): an integer x when it fits in 32 bits, else the error "integer overflow"; anything else
// unchanged. The engine's integer arithmetic fails where its result leaves that range.
void int32_checked(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    sqlite3_int64 x = sqlite3_value_int64(argv[0]);
    // Both ends of the range pass: 2147483647 is returned, 2147483648 is an error.
    if (x < -2147483648LL || x > 2147483647LL) {
        // The text becomes the error of the whole statement, so query() and exec() hand it on in
        // *error. The -1 makes SQLite read it up to its terminator.
        sqlite3_result_error(context, kIntegerOverflow, -1);
        return;
    }
    sqlite3_result_int64(context, x);
}

// no_year(text): always the error "date text without a year".
void no_year(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_error(context, kNoYear, -1);
}

} // namespace

Oracle::Oracle() {
    sqlite3_open(":memory:", &db_);
    // LIKE compares bytes exactly, case included.
    sqlite3_exec(db_, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
    // Functions belong to the connection, so they are registered before any statement that names
    // them is prepared. The 1 is the number of arguments.
    sqlite3_create_function(db_, "i32", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, int32_checked,
                            nullptr, nullptr);
    sqlite3_create_function(db_, "no_year", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, no_year, nullptr,
                            nullptr);
}

// sqlite3_close refuses while a prepared statement is left, so load() and query() finalize theirs
// before they return.
Oracle::~Oracle() {
    sqlite3_close(db_);
}

bool Oracle::load(const std::string& table, const std::vector<std::string>& columns,
                  const std::string& letters, const std::vector<std::string>& rows, std::string* error) {
    // Both statements grow in one loop, so column i always meets parameter i + 1. Columns a and b
    // with letters "IR" give "(a INTEGER, b REAL)" and "VALUES (?, ?)".
    std::string create = "CREATE TABLE " + table + " (";
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
        // A column without a letter counts as text; dates and the other letters are stored as TEXT
        // too.
        char l = i < letters.size() ? letters[i] : 'T';
        create += (i > 0 ? ", " : "") + columns[i] + (l == 'I' ? " INTEGER" : l == 'R' ? " REAL" : " TEXT");
        insert += i > 0 ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = create + ": " + sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        *error = insert + ": " + sqlite3_errmsg(db_);
        return false;
    }
    bool ok = true;
    for (const std::string& row : rows) {
        std::vector<std::string> values = vrex_test::split_values(row);
        // A statement that has been stepped takes new values only after a reset; before the first
        // row it does nothing.
        sqlite3_reset(st);
        for (size_t i = 0; i < columns.size(); ++i) {
            // A row with too few values is filled up with NULL. v lives for one round only, so its
            // text is bound with SQLITE_TRANSIENT, which makes SQLite copy it.
            std::string v = i < values.size() ? values[i] : "NULL";
            int at = static_cast<int>(i) + 1;
            char l = i < letters.size() ? letters[i] : 'T';
            if (v == "NULL")
                sqlite3_bind_null(st, at);
            else if (l == 'I')
                sqlite3_bind_int64(st, at, std::strtoll(v.c_str(), nullptr, 10));
            else if (l == 'R')
                sqlite3_bind_double(st, at, std::strtod(v.c_str(), nullptr));
            else
                sqlite3_bind_text(st, at, v == "(empty)" ? "" : v.c_str(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            *error = table + ": " + sqlite3_errmsg(db_);
            // The loop is left rather than the function, so that the statement is still finalized.
            // Rows inserted before the failing one stay in the table.
            ok = false;
            break;
        }
    }
    sqlite3_finalize(st);
    return ok;
}

bool Oracle::query(const std::string& sql, const std::string& letters, std::vector<std::string>* rows,
                   std::string* error) {
    rows->clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    int n = sqlite3_column_count(st);
    int rc;
    // Errors of i32 and no_year can come up while stepping, after some rows were read; *rows then
    // holds those rows although the result is false.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row +=
                (i > 0 ? "|" : "") + written(st, i, i < static_cast<int>(letters.size()) ? letters[i] : '?');
        rows->push_back(row);
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok)
        *error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return ok;
}

// sql may hold several statements separated by semicolons. *changes is the count of the last
// INSERT, UPDATE or DELETE, so after a savepoint statement it is still that of an earlier write;
// on failure it is left as it was.
bool Oracle::exec(const std::string& sql, long* changes, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        *error = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    *changes = sqlite3_changes(db_);
    return true;
}

} // namespace sql_random
