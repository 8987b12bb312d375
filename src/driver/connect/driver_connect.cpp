// SQLDriverConnect and SQLBrowseConnect.
#include "driver/connect/driver_connect.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/alloc_seam.h"
#include "driver/base/counted_string.h"
#include "driver/base/trace.h"
#include "driver/connect/connect_entry.h"
#include "driver/connect/connect_string.h"
#include "driver/handles/connection.h"
#include "driver/handles/registry.h"
#include "driver/proto/messages.h"
#include "driver/setup/connect_dialogs.h"

namespace vrexdrv {
namespace {

constexpr int32_t kNeedData = 99;

// An application's string as a terminated copy that is wiped when it goes (it may hold a
// password). ok is false for a length that is neither SQL_NTS nor a count.
class InputString {
  public:
    InputString(const SQLCHAR* text, SQLSMALLINT length) {
        const char* p = reinterpret_cast<const char*>(text);
        size_t n = 0;
        if (p != nullptr && length == SQL_NTS)
            n = std::strlen(p);
        else if (p != nullptr && length >= 0)
            n = static_cast<size_t>(length);
        else if (p != nullptr)
            ok = false;
        chars_.assign(n + 1, '\0');
        if (n != 0)
            std::memcpy(chars_.data(), p, n);
    }
    ~InputString() { explicit_bzero(chars_.data(), chars_.size()); }
    InputString(const InputString&) = delete;
    InputString& operator=(const InputString&) = delete;

    const char* Text() const { return chars_.data(); }
    bool ok = true;

  private:
    std::vector<char> chars_;
};

void TraceConnectString(const char* name, const char* text) {
    if (!dbg_enabled('A', 2))
        return;
    const std::string shown = MaskConnectString(text);
    TraceStringArg(name, shown.c_str(), SQL_NTS);
}

// Hands the completed string to the application; result is the call's code so far.
SQLRETURN DeliverString(Connection& c, const String& text, SQLCHAR* out, SQLSMALLINT out_size,
                        SQLSMALLINT* out_length, SQLRETURN result) {
    if (out_length != nullptr)
        *out_length = static_cast<SQLSMALLINT>(text.Length());
    if (out == nullptr || out_size <= 0) {
        dbg_printf('A', 2, "szConnStrOut=<NULL>");
        VREX_POST_DIAG(c, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated);
        return result == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : result;
    }
    const size_t size = static_cast<size_t>(out_size);
    const bool fits = text.Length() < size;
    const size_t n = fits ? text.Length() : size - 1;
    std::memcpy(out, text.Text(), n);
    out[n] = '\0';
    if (dbg_enabled('A', 2)) {
        const std::string shown = MaskConnectString(reinterpret_cast<const char*>(out));
        dbg_printf('A', 2, fits ? "szConnStrOut=[%s]" : "szConnStrOut=TRUNC [%s]", shown.c_str());
    }
    if (fits)
        return result;
    VREX_POST_DIAG(c, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated);
    return result == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : result;
}

// Starts the call: clears the diagnostics, traces the application's string (secrets left out),
// refuses a length that is neither SQL_NTS nor a count and a connection already logged in; true
// when the string may be applied.
bool TakeInput(Connection& c, const InputString& string) {
    c.ClearErrors();
    TraceConnectString("szConnStrIn", string.Text());
    if (!string.ok) {
        c.PostError(SQL_ERROR, 0, "HY090", "invalid string or buffer length", __FILE__, __LINE__);
        return false;
    }
    // A logged-in connection keeps its settings: a new string must not change what it runs on.
    if (c.IsLoggedIn()) {
        VREX_POST_DIAG(c, SQL_ERROR, Diag::AlreadyConnected);
        return false;
    }
    return true;
}

// Logs in as the user field with the password field: SQL_SUCCESS, SQL_SUCCESS_WITH_INFO (logged
// in with a warning queued) or SQL_ERROR.
SQLRETURN ConnectNow(Connection& c) {
    if (!c.login_user.SetString(c.user)) {
        c.PostMemoryError(__FILE__, __LINE__);
        return SQL_ERROR;
    }
    return ConnectReturn(c, c.Connect(c.password));
}

// Adds the database specification to the temporary data source, creating it on a new session.
int32_t SendDatabaseSpec(Connection& c) {
    const char* property = "TmpDsn_Add";
    if (!c.IsSessionOpen()) {
        const int32_t rc = c.OpenSession();
        if (rc != 0)
            return rc;
        property = "TmpDsn_New";
    }
    auto message = alloc_new<SetPropMessage>();
    if (!message || message->constructionFailed ||
        !SqlAbstractMessage::At<PropName>(message->requestBody, 0)->SetValue(property) ||
        !SqlAbstractMessage::At<PropValue>(message->requestBody, 1)->SetValue(c.database_spec))
        return c.PostMemoryError(__FILE__, __LINE__);
    SqlAbstractMessage::At<StatementId>(message->requestHeader, 0)->value = 0;
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = message->Execute(kind, c.session);
    return rc == 0 ? 0 : (c.HandleMessageError(rc, kind), -1);
}

int32_t Request(Connection& c, String& output, const char* text) {
    if (!output.SetString(text))
        return c.PostMemoryError(__FILE__, __LINE__);
    return kNeedData;
}

bool ServerSettingMissing(const Connection& c) {
    return c.data_source_name.Length() == 0 || c.server[0] == '\0' || c.service[0] == '\0';
}

bool LoginMissing(const Connection& c) {
    return c.user[0] == '\0' || ((c.flags & Connection::kPasswordRequired) != 0 && c.password[0] == '\0');
}

// The connect dialog when the completion asks for a prompt or a server setting is missing, then
// the login dialog for a missing user or password. SQL_SUCCESS, SQL_NO_DATA when the user
// cancelled, or SQL_ERROR with IM007 naming what is still missing.
SQLRETURN AskByDialogs(Connection& c, SQLHWND window, SQLUSMALLINT completion) {
    if (completion == SQL_DRIVER_PROMPT || ServerSettingMissing(c)) {
        char dsn[256];
        const size_t n = std::min<size_t>(c.data_source_name.Length(), sizeof dsn - 1);
        std::memcpy(dsn, c.data_source_name.Text(), n);
        dsn[n] = '\0';
        ConnectDialogBlock block{
            {dsn, sizeof dsn},       {c.server, sizeof c.server},     {c.service, sizeof c.service},
            {c.user, sizeof c.user}, {c.password, sizeof c.password}, &c.protocol};
        if (!RunConnectDialog(window, block))
            return SQL_NO_DATA;
        if (!c.data_source_name.SetString(dsn) || !c.server_dsn.SetString(dsn))
            return c.PostMemoryError(__FILE__, __LINE__);
        // What the login dialog asks for may still be missing; anything else is named now.
        if ((ServerSettingMissing(c) || !LoginMissing(c)) && CheckConnectInfo(c) != 0)
            return SQL_ERROR;
    } else if (c.user[0] != '\0' && c.password[0] != '\0') {
        c.flags |= Connection::kPasswordRequired;
    }
    if (LoginMissing(c)) {
        LoginDialogBlock login{{c.user, sizeof c.user}, {c.password, sizeof c.password}};
        if (!RunLoginDialog(window, login))
            return SQL_NO_DATA;
        if (CheckConnectInfo(c) != 0)
            return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

} // namespace

SQLRETURN DriverConnect(Connection& c, SQLHWND window, const char* string, String& output,
                        SQLUSMALLINT completion) {
    if (ReadDataSource(c, string) != 0 || ParseConnectString(c, string) != 0)
        return SQL_ERROR;
    if (completion == SQL_DRIVER_NOPROMPT || window == nullptr) {
        // Without a window no dialog can ask: what is missing is named instead.
        if (CheckConnectInfo(c) != 0)
            return SQL_ERROR;
    } else {
        const SQLRETURN rc = AskByDialogs(c, window, completion);
        if (rc != SQL_SUCCESS)
            return rc;
    }
    // A login with a warning is still a connection: its string goes back with the warning.
    const SQLRETURN connected = ConnectNow(c);
    if (connected == SQL_ERROR || MakeConnectString(c, output) != 0)
        return SQL_ERROR;
    return connected;
}

int32_t BrowseConnect(Connection& c, String& output) {
    if (c.data_source_name.Length() == 0)
        return Request(c, output, c.driver_name[0] != '\0' ? "ServerDSN:Database=?" : "DSN=?");
    if (c.server[0] == '\0')
        return Request(c, output, "Server=?");
    if (c.service[0] == '\0')
        return Request(c, output, "Service=?");
    if (std::strcmp(c.data_source_name.Text(), "~$") == 0) {
        if (c.database_spec.Length() == 0)
            return MakeConnectString(c, output);
        if (SendDatabaseSpec(c) != 0)
            return -1;
        return Request(c, output, "DbSpec:Database Specification=?");
    }
    if (c.user[0] == '\0')
        return Request(c, output, "UID:User=?");
    if ((c.flags & Connection::kPasswordRequired) != 0 && c.password[0] == '\0')
        return Request(c, output, "PWD:Password=?");
    return MakeConnectString(c, output);
}

namespace {

// The common course of both entry functions: the connection, the application's string taken
// (TakeInput), then connect(connection, text, completed); the completed string or a browse request
// goes back under the output-buffer rules whenever the call got on (also with a warning), never
// after a failure or a cancelled dialog.
template <class Connect>
SQLRETURN ConnectWithString(SQLHDBC connection, const SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                            SQLSMALLINT out_size, SQLSMALLINT* out_length, Connect connect) {
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    InputString string(in, in_length);
    if (!TakeInput(*conn, string))
        return TraceReturnCode(SQL_ERROR);
    String completed;
    const SQLRETURN rc = connect(*conn, string.Text(), completed);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NEED_DATA)
        return TraceReturnCode(rc);
    return TraceReturnCode(DeliverString(*conn, completed, out, out_size, out_length, rc));
}

// One call of the browse dialogue: the string's settings, then the next request, or the login
// when nothing is missing.
SQLRETURN BrowseStep(Connection& c, const char* text, String& completed) {
    if (ReadDataSource(c, text) != 0 || ParseConnectString(c, text) != 0)
        return SQL_ERROR;
    const int32_t rc = BrowseConnect(c, completed);
    if (rc == kNeedData)
        return SQL_NEED_DATA;
    return rc == 0 ? ConnectNow(c) : SQL_ERROR;
}

} // namespace

SQLRETURN ApiDriverConnect(SQLHDBC connection, SQLHWND window, const SQLCHAR* in, SQLSMALLINT in_length,
                           SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                           SQLUSMALLINT completion) {
    dbg_printf('A', 2, "SQLDriverConnect: hdbc=%p fDriverCompletion=%u", connection, completion);
    return ConnectWithString(connection, in, in_length, out, out_size, out_length,
                             [&](Connection& c, const char* text, String& completed) {
                                 return DriverConnect(c, window, text, completed, completion);
                             });
}

SQLRETURN ApiBrowseConnect(SQLHDBC connection, const SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                           SQLSMALLINT out_size, SQLSMALLINT* out_length) {
    dbg_printf('A', 2, "SQLBrowseConnect: hdbc=%p", connection);
    return ConnectWithString(connection, in, in_length, out, out_size, out_length, BrowseStep);
}

} // namespace vrexdrv
