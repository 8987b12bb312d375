// Vrex: the thin layer between the server's message handlers and the SQL engine. It connects a
// session to a data source (login, access rules, the engine's settings for the data source, its
// databases and repositories), closes it, answers session properties, builds temporary data
// sources, and translates engine results and types into ODBC codes. Failures are recorded in the
// process's pending CqlError (the first one wins) and reported by a 0 or null result.
//
// Threads: process-wide state without locks: a client-handler process serves one session on one
// thread.
#pragma once

#include <string>
#include <string_view>

class Config;
class MessageStringElement;

namespace Vrex {

// The configuration the session uses (the process's one; must outlive the session).
void SetConfig(Config* cfg);
// The configuration set last, or null.
Config* GetConfig();

// 1 connected, 0 error recorded. Texts holding a NUL byte are refused as an invalid login. A data
// source refused (unknown, not for this user, needing encryption) is logged here, once.
int Connect(std::string_view dsn, std::string_view user, std::string_view password, bool secure);
// What the last Connect found of the client's credentials: only Wrong is a failed login for the
// throttle. A data source refused, a database that cannot be reached or opened, a server fault:
// Unchecked (or Right, when the user was checked before).
enum class Credentials { Unchecked, Right, Wrong };
Credentials LastCredentials();
// After a failed Connect: the reason for the failed-login log line, the client's text with what
// only the administrator should read after it ("Invalid login - the database key is missing:
// ..."); empty when Connect has logged the refusal itself.
std::string RefusalForLog();
int Disconnect();
// No property can be read: always 0 with "property name unknown".
int GetProp(const MessageStringElement& name, MessageStringElement& value);
// "TmpDsn_New" / "TmpDsn_Add" (any case): 1 done, 0 error recorded.
int SetProp(const MessageStringElement& name, const MessageStringElement& value);
// spec: "[database][login][password][alias]"; start_new clears the list first.
int AddTmpDsn(const char* spec, bool start_new);

// An engine call's result: 1 success, 100 no data, 0 error recorded with its SQLSTATE and text.
int MapError(int result);
int MapColumnType(int engine_type, int* sql_type);
int MapSqlType(int sql_type, int* engine_type);
const char* TypeName(int sql_type);
bool PrimaryKeysEnabled();
bool ReadOnly();

// Session values after a successful connect.
int RwMode();        // 0 read-only, 1 full write, 2 limited write
unsigned DsnFlags(); // the data source's flag word
const std::string& LoginName();

} // namespace Vrex
