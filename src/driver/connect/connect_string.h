// Connection strings: the tokenizer that reads one keyword's value, the keyword table with each
// value's limit, the settings a string and a data source's ODBC.INI section give a connection,
// the check for missing settings, the completed string handed back (a value the reader would cut
// or misread written in braces, so that it reads back to the same settings), and the copy of a string
// fit for a trace (PWD and DbSpec values left out).
//
// Threads: the Connection functions run under the connection's call lock; the rest are pure.
#pragma once

#include <cstdint>
#include <string>

namespace vrexdrv {

class Connection;
class String;

// One keyword of a connection string with the most characters its value may have.
struct ConnectKeyword {
    const char* name;
    int32_t limit;
};
// The keyword's record (any case), or null for a keyword the driver does not read.
const ConnectKeyword* FindConnectKeyword(const char* name);

// The value of keyword (any case; the first occurrence counts) cut to size - 1 characters and
// terminated in buffer: its length, or -1 when the keyword is absent. A value in braces runs to the
// first "}" that is not doubled; inside it "}}" stands for one "}".
int32_t GetConnectStringValue(const char* string, const char* keyword, char* buffer, int32_t size);

// The string with each PWD and DbSpec value (as the tokenizer finds them, with what the reader
// skips after it in its entry) written as "********"; what follows an entry the tokenizer gives
// up on is left out the same way.
std::string MaskConnectString(const char* string);

// The settings a string starts from: defaults, then the ODBC.INI section its DSN names. Skipped
// while a session is open (a browse dialogue accumulates). 0, or -1 with HY001 queued.
int32_t ReadDataSource(Connection& c, const char* string);
// The string's keywords over the settings. 0, or -1 with HY001 queued.
int32_t ParseConnectString(Connection& c, const char* string);
// 0, or -1 with IM007 naming the first missing setting.
int32_t CheckConnectInfo(Connection& c);
// The completed string into output. 0, or -1 with HY001 queued.
int32_t MakeConnectString(Connection& c, String& output);

} // namespace vrexdrv
