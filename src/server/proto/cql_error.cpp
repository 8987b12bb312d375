// The pending error and its code table (see cql_error.h).
#include "server/proto/cql_error.h"

namespace {

// Keeps one failure at a time for the process: Set looks a numeric code up in a fixed table and
// copies its text and SQLSTATE into the pending record, while SetMessage stores strings supplied
// by the failing site. Both leave the record alone while its code is non-zero. ClearCode must
// therefore run before another failure can be recorded.
struct ErrorRecord {
    int32_t code;
    const char* text;
    const char* sqlstate;
};

constexpr ErrorRecord kErrors[] = {
    {0, "successful completion", "00000"},
    {100, "no data found", "00000"},
    {1006, "cursor state is wrong for requested operation", "24000"},
    {1064, "ODBC function called out of sequence", "S1010"},
    {1072, "invalid argument value", "S1000"},
    {3008, "memory allocation failure", "S1001"},
    {3028, "internal error", "S1000"},
    {3048, "property name unknown", "01000"},
};

constexpr ErrorRecord kUnrecognised = {0, "error not recognized", "99999"};

const ErrorRecord& record_of(int32_t code) {
    for (const auto& r : kErrors)
        if (r.code == code)
            return r;
    return kUnrecognised;
}

} // namespace

CqlError& CqlError::Pending() {
    static CqlError pending;
    return pending;
}

int CqlError::Set(int32_t code, const char* file, int line) {
    if (code_ != 0)
        return 0;
    const ErrorRecord& r = record_of(code);
    // The caller's code is kept even when the table lacks it: 5 stays pending as 5, with "error
    // not recognized" and SQLSTATE 99999.
    code_ = code;
    file_ = file;
    line_ = line;
    message_ = r.text;
    sqlstate_ = r.sqlstate;
    return 0;
}

int CqlError::SetMessage(const char* sqlstate, const char* text, const char* file, int line) {
    if (code_ != 0)
        return 0;
    code_ = ERR_OWN_MESSAGE;
    sqlstate_ = sqlstate;
    message_ = text;
    file_ = file;
    line_ = line;
    return 0;
}

const char* CqlError::Text(int32_t code) {
    return record_of(code).text;
}

const char* CqlError::Sqlstate(int32_t code) {
    return record_of(code).sqlstate;
}
