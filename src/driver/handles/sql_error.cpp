// SQLError: queue chosen by the first handle given, record taken from the end, message built and
// cut to the caller's buffer.
#include "driver/handles/sql_error.h"

#include <cstring>
#include <limits>
#include <memory>

#include "driver/base/settings_file.h"
#include "driver/base/trace.h"
#include "driver/handles/registry.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

namespace {

// [Debug] Debug of the settings file, read at the first call of the process.
int debug_key() {
    // Initialised once, even with several threads calling; a later change to the file is not seen
    // by this process. A negative setting counts as 1, a missing one as 0.
    static const int value = [] {
        const int v = SettingInt("Debug", "Debug", 0);
        return v < 0 ? 1 : v;
    }();
    return value;
}

int build_message(const ErrorData& r, String& out) {
    int ok =
        out.SetString("[Brannholt]") &&
        out.Concatenate(r.source == ErrorData::FROM_DRIVER ? "[Vrex ODBC Client]" : "[Vrex ODBC Server]") &&
        out.Concatenate(r.text);
    if (ok && debug_key() != 0) {
        char line[16];
        std::snprintf(line, sizeof line, "%d", r.line);
        ok = out.Concatenate(" (") && out.Concatenate(r.file) && out.Concatenate(":") &&
             out.Concatenate(line) && out.Concatenate(")");
    }
    return ok;
}

SQLRETURN answer_record(std::unique_ptr<ErrorData> record, bool odbc2, SQLCHAR* sqlstate, SQLINTEGER* native,
                        SQLCHAR* message, SQLSMALLINT buffer_size, SQLSMALLINT* length) {
    if (sqlstate) {
        // The caller's place must hold six bytes: five for the state and the terminator, which the
        // zeroing supplies for a shorter state too.
        std::memset(sqlstate, 0, 6);
        const char* state = record->sqlstate.Text();
        if (odbc2)
            state = Odbc2State(state);
        const size_t n = std::strlen(state);
        std::memcpy(sqlstate, state, n > 5 ? 5 : n);
    }
    if (native)
        *native = record->native;
    String text;
    const int built = build_message(*record, text);
    // The text is complete in its own string, so the record can go. It has already left its queue:
    // when the build failed, a later call gets the next record, not this one.
    record.reset();
    if (!built)
        return SQL_ERROR;
    const uint32_t n = text.Length();
    // Reports the full length, not the part copied, so the application can see how much was cut;
    // capped at 32767.
    if (length)
        *length = static_cast<SQLSMALLINT>(
            n > std::numeric_limits<SQLSMALLINT>::max() ? std::numeric_limits<SQLSMALLINT>::max() : n);
    dbg_printf('A', 1, "%s", text.Text());
    const uint32_t room = (message && buffer_size > 0) ? static_cast<uint32_t>(buffer_size) : 0;
    // The terminator needs a place as well: 40 characters fit a buffer of 41, while a buffer of 40
    // gets 39 and the terminator.
    if (n < room) {
        std::memcpy(message, text.Text(), n + 1);
        return SQL_SUCCESS;
    }
    // With no room, room - 1 would wrap round to a huge unsigned count.
    if (room > 0) {
        std::memcpy(message, text.Text(), room - 1);
        message[room - 1] = '\0';
    }
    // A message that does not fit, even into no room at all, is reported as cut.
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN answer_no_data(SQLCHAR* sqlstate, SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT buffer_size,
                         SQLSMALLINT* length) {
    // Six bytes take the literal's terminator along.
    if (sqlstate)
        std::memcpy(sqlstate, "00000", 6);
    if (native)
        *native = 0;
    if (length)
        *length = 0;
    if (message && buffer_size > 0)
        message[0] = '\0';
    return SQL_NO_DATA;
}

// The environment a handle belongs to.
const Environment& environment_of(const Environment& env) {
    return env;
}
const Environment& environment_of(const Connection& conn) {
    return *conn.environment;
}
const Environment& environment_of(const Statement& stmt) {
    return *stmt.connection->environment;
}

// Takes held by value, so the call lock stays entered until the answer is written and is left on
// return.
template <class T>
SQLRETURN answer_from(Held<T> held, SQLCHAR* sqlstate, SQLINTEGER* native, SQLCHAR* message,
                      SQLSMALLINT buffer_size, SQLSMALLINT* length) {
    if (!held)
        return SQL_INVALID_HANDLE;
    auto record = held->TakeNewest();
    if (!record)
        return answer_no_data(sqlstate, native, message, buffer_size, length);
    const bool odbc2 = environment_of(*held).application_odbc2.load();
    return answer_record(std::move(record), odbc2, sqlstate, native, message, buffer_size, length);
}

} // namespace

// The first non-null handle in the order statement, connection, environment decides alone: an
// unknown statement gives SQL_INVALID_HANDLE even beside a valid connection. With no handle the
// answer is SQL_NO_DATA. The queue is not cleared on entry, since its records are what is being
// asked for.
SQLRETURN ApiError(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement, SQLCHAR* sqlstate,
                   SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT buffer_size, SQLSMALLINT* length) {
    // Called for its effect: the settings file is read here, before a handle's call lock is held.
    debug_key();
    dbg_printf('A', 2, "SQLError: henv=%p, hdbc=%p, hstmt=%p, cbErrorMsgMax=%d", environment, connection,
               statement, buffer_size);
    SQLRETURN rc;
    if (statement)
        rc = answer_from(Environments().FindStatement(statement), sqlstate, native, message, buffer_size,
                         length);
    else if (connection)
        rc = answer_from(Environments().FindConnection(connection), sqlstate, native, message, buffer_size,
                         length);
    else if (environment)
        rc = answer_from(Environments().FindEnvironment(environment), sqlstate, native, message, buffer_size,
                         length);
    else
        rc = answer_no_data(sqlstate, native, message, buffer_size, length);
    return TraceReturnCode(rc);
}

} // namespace vrexdrv
