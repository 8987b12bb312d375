// Vrex: engine results to SQLSTATEs and texts, engine value types to SQL types and back.
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "server/config/dsn_entry.h"
#include "server/proto/cql_error.h"
#include "server/session/vrex_binding.h"

namespace {

struct StateOf {
    int status;
    const char* sqlstate;
};
// A status missing from this table is reported as S1000, so a new engine status needs a row only
// when clients must tell it apart from a general error.
const StateOf kStates[] = {{1, "37000"},  {32, "37000"}, {48, "37000"}, {54, "37000"}, {60, "37000"},
                           {79, "37000"}, {87, "37000"}, {2, "S0022"},  {4, "S0022"},  {14, "S1001"},
                           {89, "22003"}, {90, "HYC00"}, {97, "IM001"}, {98, "42000"}};

const char* sqlstate_of(int status) {
    for (const StateOf& s : kStates)
        if (s.status == status)
            return s.sqlstate;
    return "S1000";
}

bool odbc3_dates() {
    return (conn_flags & CONN_ODBC3_DATE_TIME) != 0;
}

// Reads the flags kept by the last successful Connect, so the same engine type can map differently
// from one data source to the next. A temporary data source has this flag set on connecting.
bool use_double() {
    return (Vrex::DsnFlags() & DSN_USE_DOUBLE) != 0;
}

} // namespace

namespace Vrex {

int MapError(int result) {
    if (result >= 0)
        return 1;
    int status = q_status;
    // Tested before anything is recorded: running out of rows is an ordinary result, and the
    // pending error stays untouched.
    if (status == Q_NOTFOUND)
        return 100;
    const char *message = nullptr, *detail = nullptr, *info = nullptr, *file = nullptr;
    int line = 0;
    qerr_message(status, &message, &detail, &info, &file, &line);
    if (file != nullptr) {
        // Only the part after the last slash is kept, for the trace and the recorded error alike:
        // "a/b/scan.c" becomes "scan.c".
        const char* slash = std::strrchr(file, '/');
        file = slash != nullptr ? slash + 1 : file;
    }
    const char* state = sqlstate_of(status);
    bool has_info = info != nullptr && info[0] != '\0';
    if (status != 0 && gdebug_enabled('S', 1)) {
        gdebug_printf('S', 1, "STATUS [%s] %s", state, message);
        if (has_info && file != nullptr && file[0] != '\0') {
            const char* dot = std::strrchr(file, '.');
            // The precision for %.*s, which prints the name without its extension: "scan.c" gives
            // 4 and shows as "scan". A name without a dot is shown whole.
            int stem = static_cast<int>(dot != nullptr ? dot - file : std::strlen(file));
            gdebug_printf('S', 1, "INFO => %s [%.*s:%d]", info, stem, file, line);
        } else if (has_info) {
            gdebug_printf('S', 1, "INFO => %s", info);
        }
    }
    char text[2048];
    int n = std::snprintf(text, sizeof text, "%s - %s", state, message);
    // snprintf returns the length it wanted, not what fitted, so n may exceed the buffer after a
    // cut. Testing n before each append keeps the size subtraction from wrapping to a huge value.
    if (has_info && n >= 0 && static_cast<std::size_t>(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "\n%s", info);
    // The detail goes into the recorded error only; the trace above shows just the message and
    // info.
    if (detail != nullptr && detail[0] != '\0' && n >= 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "\n\n%s", detail);
    return CqlError::Pending().SetMessage(state, text, file != nullptr ? file : "", line);
}

int MapColumnType(int engine_type, int* sql_type) {
    static const int kTypes[] = {12, -1, 1, -7, -6, 5, 4, 6};
    if (engine_type >= 1 && engine_type <= 8)
        *sql_type = kTypes[engine_type - 1];
    else if (engine_type == 9)
        *sql_type = use_double() ? 8 : 6;
    else if (engine_type >= 10 && engine_type <= 12)
        *sql_type = (odbc3_dates() ? 91 : 9) + (engine_type - 10);
    else
        return CQL_ERROR(ErrorConstants::ERR_INVALID_ARGUMENT);
    return 1;
}

namespace {
struct SqlType {
    int sql;
    int engine;
    const char* name;
};
// Dates and times are listed under both their old and new codes, so either is accepted whatever
// the connection's setting: 9 and 91 both give engine type 10.
const SqlType kSqlTypes[] = {{1, 3, "CHAR"},        {4, 7, "INTEGER"},     {5, 6, "SMALLINT"},
                             {6, 8, "FLOAT"},       {8, 9, "DOUBLE"},      {9, 10, "DATE"},
                             {91, 10, "DATE"},      {10, 11, "TIME"},      {92, 11, "TIME"},
                             {11, 12, "TIMESTAMP"}, {93, 12, "TIMESTAMP"}, {12, 1, "VARCHAR"},
                             {-7, 4, "BIT"},        {-6, 5, "TINYINT"},    {-1, 2, "LONGVARCHAR"}};
const SqlType* find_sql(int sql_type) {
    for (const SqlType& t : kSqlTypes)
        if (t.sql == sql_type)
            return &t;
    return nullptr;
}
} // namespace

int MapSqlType(int sql_type, int* engine_type) {
    const SqlType* t = find_sql(sql_type);
    if (t == nullptr)
        return CQL_ERROR(ErrorConstants::ERR_INVALID_ARGUMENT);
    *engine_type = t->engine;
    return 1;
}

const char* TypeName(int sql_type) {
    const SqlType* t = find_sql(sql_type);
    if (t == nullptr) {
        CQL_ERROR(ErrorConstants::ERR_INVALID_ARGUMENT);
        return nullptr;
    }
    // Matches MapColumnType, which reports engine type 9 as 6 (FLOAT) when doubles are off.
    if (sql_type == 8 && !use_double())
        return "FLOAT";
    return t->name;
}

} // namespace Vrex
