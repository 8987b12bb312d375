// Logging in on an open session, the connect sequence, logout, and what a login leaves on the
// connection (server version with its gates, default qualifier).
#include <string.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/alloc_seam.h"
#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/connect/credentials.h"
#include "driver/handles/connection.h"
#include "driver/proto/messages.h"

namespace vrexdrv {
namespace {

// The server version compared byte by byte, unsigned, over eight bytes: its first seven (the
// bytes after its end counting as 0) and a 0, against the gate's seven and terminator. Asked on
// every fetch, so it stays a loop of its own rather than a copy and a library compare.
bool VersionAtLeast(const String& version, const char* gate) {
    const char* have = version.Text();
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
        unsigned char h = 0;
        if (i < 7 && !ended) {
            h = static_cast<unsigned char>(have[i]);
            ended = h == 0;
        }
        const auto g = static_cast<unsigned char>(gate[i]);
        if (h != g)
            return h > g;
    }
    return true;
}

} // namespace

Connection::Connection(Environment* owner) : environment(owner) {
    dbg_printf('A', 3, "Connection::Connection()");
}

Connection::~Connection() {
    // The statements go before the members they use: each one's clean-up settles on the session
    // what it still owes there (a batch asked for ahead, a close sent ahead).
    statements.Clear();
    explicit_bzero(password, sizeof password);
}

void Connection::ResetLoginSettings() {
    server[0] = service[0] = charset[0] = audit[0] = user[0] = '\0';
    explicit_bzero(password, sizeof password);
    quoting = 0;
    bulk_fetch = -1;
    protocol = -1;
    encrypt = -1;
    options.reset();
}

bool Connection::UseBulkFetch() const {
    return bulk_fetch != 0 && VersionAtLeast(server_version, "A.02.60");
}
bool Connection::ServerHasForeignKeys() const {
    return VersionAtLeast(server_version, "A.02.52");
}
bool Connection::ServerHasPrimaryKeys() const {
    return VersionAtLeast(server_version, "A.02.26");
}
bool Connection::ServerHasNumParam() const {
    return VersionAtLeast(server_version, "A.02.12");
}
bool Connection::ServerBefore_A0226() const {
    return !VersionAtLeast(server_version, "A.02.26");
}

int32_t Connection::SetDefaultQualifier(const char* qualifier) {
    const size_t n = std::strlen(qualifier) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[n]);
    if (!copy)
        return PostMemoryError(__FILE__, __LINE__);
    std::memcpy(copy.get(), qualifier, n);
    default_qualifier = std::move(copy);
    return 0;
}

int32_t Connection::Connect(const char* given_password) {
    if (IsLoggedIn())
        return VREX_POST_DIAG(*this, -1, Diag::AlreadyConnected);
    if (!IsSessionOpen()) {
        const int32_t rc = OpenSession();
        if (rc != 0)
            return rc;
    }
    const int32_t rc = Login(given_password);
    if (rc != 0)
        return rc;
    if (!kLevel.autocommit_before_login) {
        // Nothing is sent, and a new session commits each statement: a mode left from an earlier
        // session on this handle would otherwise be read back though the server does not hold it.
        autocommit = SQL_AUTOCOMMIT_ON;
        return 0;
    }
    if (autocommit == SQL_AUTOCOMMIT_ON)
        return 0;
    return SetAutocommit(autocommit);
}

int32_t Connection::Login(const char* given_password) {
    if (!IsSessionOpen())
        return VREX_POST_DIAG(*this, -1, Diag::ConnectionNotInitiated);
    if (IsLoggedIn())
        return VREX_POST_DIAG(*this, -1, Diag::AlreadyConnected);
    char registered[256];
    const char* secret = given_password != nullptr ? given_password : "";
    if (secret[0] == '\0' &&
        vrex_getDsnCredentials(server_dsn.Text(), login_user.Text(), registered, sizeof registered))
        secret = registered;
    auto message = alloc_new<ConnectMessage>();
    const bool built = message && !message->constructionFailed &&
                       message->SetLogin(server_dsn.Text(), login_user.Text(), secret) != 0;
    explicit_bzero(registered, sizeof registered);
    if (!built) {
        session.ReleaseConnection();
        flags &= ~kSessionOpen;
        return PostMemoryError(__FILE__, __LINE__);
    }
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = message->Execute(kind, session);
    if (rc != 0) {
        HandleMessageError(rc, kind);
        session.ReleaseConnection();
        flags &= ~kSessionOpen;
        return rc;
    }
    const auto* version = SqlAbstractMessage::At<VersionElement>(message->replyBody, 0);
    const auto* lengths = SqlAbstractMessage::At<NativeLengthValuesElement>(message->replyBody, 1);
    if (!server_version.SetString(version->value)) {
        session.ReleaseConnection();
        flags &= ~kSessionOpen;
        return PostMemoryError(__FILE__, __LINE__);
    }
    std::memcpy(native_lengths, lengths->values, sizeof native_lengths);
    flags |= kLoggedIn;
    session.SetReceiveTimeout(0);
    return 0;
}

int32_t Connection::Disconnect() {
    SQLRETURN result = SQL_SUCCESS;
    if (IsLoggedIn()) {
        auto message = alloc_new<DisconnectMessage>();
        if (!message || message->constructionFailed)
            return PostMemoryError(__FILE__, __LINE__);
        int32_t kind = FK_COMMUNICATION;
        const int32_t rc = message->Execute(kind, session);
        if (rc != 0 && (kind == FK_REPLY || kind == FK_MEMORY))
            return HandleMessageError(rc, kind);
        if (rc != 0) {
            // The session is dead: close it so the handle can connect again.
            result = VREX_POST_DIAG(*this, SQL_SUCCESS_WITH_INFO, Diag::DisconnectError);
        }
        flags &= ~kLoggedIn;
    }
    if (IsSessionOpen()) {
        session.ReleaseConnection();
        flags &= ~kSessionOpen;
    }
    return result;
}

} // namespace vrexdrv
