// Opening a session: the TCP connection, then the A03 login block with the server's status and
// option records, or the older A02 line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver/base/trace.h"
#include "driver/connect/dsn_settings.h"
#include "driver/connect/login_block.h"
#include "driver/handles/connection.h"

namespace vrexdrv {
namespace {

// Closes the session before the diagnostic goes out, so a new attempt starts closed.
int32_t Fail(Connection& c, Diag id, int line) {
    c.session.ReleaseConnection();
    c.PostDiag(SQL_ERROR, id, __FILE__, line);
    return -1;
}

// Takes a finished text where Fail takes a Diag id, for messages built at run time. It keeps the
// same order as Fail, session first and diagnostic second, and queues the text under SQLSTATE
// 08S01 with native code 3047.
int32_t FailText(Connection& c, const char* text, int line) {
    c.session.ReleaseConnection();
    c.PostError(SQL_ERROR, 3047, "08S01", text, __FILE__, line);
    return -1;
}

// One option record: its value (NUL-terminated) in value, its tag in tag. 0 the list goes on,
// 1 it ended, -1 failed (diagnostic queued, session closed).
int32_t ReadOption(Connection& c, char& tag, std::unique_ptr<char[]>& value, uint32_t& length) {
    // Tag and first length byte are read together, so the end record takes two bytes off the
    // stream as well; its second byte is not looked at.
    uint8_t head[2];
    if (!c.session.Receive(head, 2, true))
        return Fail(c, Diag::CommunicationFailure, __LINE__);
    tag = static_cast<char>(head[0]);
    if (tag == '\n')
        return 1;
    if (!((tag >= 'A' && tag <= 'Z') || (tag >= 'a' && tag <= 'z')))
        return Fail(c, Diag::ProtocolFailure, __LINE__);
    // Lengths up to 254 stand in this byte. 0xFF announces two more bytes, high byte first: FF 01
    // 2C gives 300. The largest length is thus 65535 and the buffer below at most 65536 bytes.
    length = head[1];
    if (length == 0xFF) {
        uint8_t more[2];
        if (!c.session.Receive(more, 2, true))
            return Fail(c, Diag::CommunicationFailure, __LINE__);
        length = static_cast<uint32_t>(more[0]) << 8 | more[1];
    }
    value.reset(new (std::nothrow) char[length + 1]);
    if (!value) {
        c.session.ReleaseConnection();
        c.PostMemoryError(__FILE__, __LINE__);
        return -1;
    }
    // The key record's value is the only one that is not text; it is not dumped either.
    if (length != 0 && !c.session.Receive(value.get(), static_cast<int32_t>(length), tag != 'k'))
        return Fail(c, Diag::CommunicationFailure, __LINE__);
    // The terminator lets the log lines and SetDefaultQualifier take the value as a C string; a
    // zero byte inside the value ends it early for them.
    value[length] = '\0';
    return 0;
}

// Takes records from ReadOption until the end mark, then settles encryption and marks the session
// open. A failure leaves the open flag unset and the session released, with its diagnostic already
// queued.
int32_t ReadOptions(Connection& c) {
    bool got_key = false;
    for (;;) {
        char tag = 0;
        // The buffer lives for one round of the loop, so whatever must outlast it has to be
        // copied, as SetDefaultQualifier does.
        std::unique_ptr<char[]> value;
        uint32_t length = 0;
        const int32_t rc = ReadOption(c, tag, value, length);
        if (rc < 0)
            return -1;
        if (rc == 1)
            break;
        switch (tag) {
        case 'V':
            dbg_printf('P', 2, "Server version: %s", value.get());
            break;
        case 'v':
            dbg_printf('P', 2, "Server api version: %s", value.get());
            break;
        case 'k':
            // One key per handshake: a second record is refused before it can replace the key
            // already installed.
            if (got_key)
                return Fail(c, Diag::ProtocolFailure, __LINE__);
            got_key = true;
            dbg_printf('P', 3, "Server RSA public key size: %d", static_cast<int>(length));
            if (dbg_verbose()) {
                dbg_printf('P', 1, "Note: setting LogFlags to secure log level");
                dbg_secure_levels();
            }
            // The range test guards the cast to uint16_t, which would otherwise cut the length
            // without notice.
            if (length > 0xFFFF || c.session.SetRsaPublicKey(reinterpret_cast<const uint8_t*>(value.get()),
                                                             static_cast<uint16_t>(length)) != 0)
                return Fail(c, Diag::ServerKeyNotInstalled, __LINE__);
            dbg_printf('P', 2, "Using secure connection.");
            break;
        case 'q':
            dbg_printf('P', 2, "Server default qualifier: '%s'", value.get());
            // SetDefaultQualifier has queued its own memory diagnostic, so the session is closed
            // here directly; going through Fail would queue a second one.
            if (c.SetDefaultQualifier(value.get()) != 0) {
                c.session.ReleaseConnection();
                return -1;
            }
            break;
        // ReadOption has already consumed the value, so skipping an unknown letter leaves the
        // stream at the next record. A tag that is no letter never gets here; it fails there.
        default:
            dbg_printf('P', 2, "Unknown server option 0x%02x ignored", static_cast<unsigned char>(tag));
            break;
        }
    }
    // Asked after the whole list because the key record may stand anywhere in it. With encrypt at
    // another value a session without a key is accepted.
    if (c.encrypt == 1 && !c.session.IsSecure())
        return Fail(c, Diag::EncryptionRefused, __LINE__);
    // Login refuses to run without this flag, so it is set as the last step, once nothing in the
    // handshake can fail.
    c.flags |= Connection::kSessionOpen;
    return 0;
}

int32_t RefusedA03(Connection& c, const uint8_t status[2]) {
    // The low byte comes first: status bytes 05 01 give 0x0105, reported as 261.
    uint16_t code = static_cast<uint16_t>(status[0] | status[1] << 8);
    char text[1400];
    const char* dsn = c.data_source_name.Text();
    // With no data source name, or the name "~$", the message leaves the DSN out and shows server
    // and service alone.
    if (dsn[0] == '\0' || std::strcmp(dsn, "~$") == 0)
        std::snprintf(
            text, sizeof text,
            "Unable to connect.\nServer does not support the A03 protocol (server:'%s' service:'%s' "
            "return code:%u)",
            c.server, c.service, static_cast<unsigned>(code));
    else
        std::snprintf(text, sizeof text,
                      "Unable to connect.\nServer does not support the A03 protocol (DSN:'%s' server:'%s' "
                      "service:'%s' return code:%u)",
                      dsn, c.server, c.service, static_cast<unsigned>(code));
    return FailText(c, text, __LINE__);
}

// Sends the fixed 80 bytes and expects two status bytes, low byte first, with zero for success. No
// option records follow, so this path installs no key and sets no default qualifier.
int32_t OpenA02(Connection& c) {
    uint8_t line[80];
    BuildA02Line(c, line);
    uint8_t status[2];
    if (!c.session.Send(line, 80, true) || !c.session.Receive(status, 2, true))
        return Fail(c, Diag::CommunicationFailure, __LINE__);
    const int code = status[0] | status[1] << 8;
    if (code != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Unable to connect.\nProtocol failure #%d", code);
        return FailText(c, text, __LINE__);
    }
    c.flags |= Connection::kSessionOpen;
    return 0;
}

} // namespace

int32_t Connection::Initialize_A03() {
    LoginBuffer block;
    // BuildA03Block queues its own diagnostic on failure, so just the session is closed here.
    if (!BuildA03Block(*this, block)) {
        session.ReleaseConnection();
        return -1;
    }
    if (!session.Send(block.data.get(), static_cast<int32_t>(block.used), true))
        return Fail(*this, Diag::CommunicationFailure, __LINE__);
    uint8_t status[2];
    if (!session.Receive(status, 2, true))
        return Fail(*this, Diag::CommunicationFailure, __LINE__);
    // Equal bytes carry a result, differing ones a refusal. This test must come first, since
    // status[0] is a text length only when both bytes agree.
    if (status[0] != status[1])
        return RefusedA03(*this, status);
    // A pair such as 1C 1C means 28 bytes of the server's reason follow; 00 00 means accepted,
    // with the option records next.
    if (status[0] != 0) {
        const int32_t n = status[0];
        // The prefix is 19 characters long. One status byte allows at most 255 more, so the
        // terminator lands at index 274 at the latest, the last place in the array.
        char text[19 + 256] = "Unable to connect.\n";
        if (!session.Receive(text + 19, n, true))
            return Fail(*this, Diag::CommunicationFailure, __LINE__);
        text[19 + n] = '\0';
        return FailText(*this, text, __LINE__);
    }
    return ReadOptions(*this);
}

// Checks the state, fills in missing settings, connects, then runs the handshake of the chosen
// protocol. It returns 0 with the session open or -1; the open flag itself is set by OpenA02 or
// ReadOptions.
int32_t Connection::OpenSession() {
    if (IsSessionOpen())
        return VREX_POST_DIAG(*this, -1, Diag::AlreadyConnected);
    if (data_source_name.Length() == 0)
        return VREX_POST_DIAG(*this, -1, Diag::MissingDataSourceName);
    const char* dsn = data_source_name.Text();
    // A server or service already set on the connection is kept; the data source is read just for
    // an empty one, with the default given here as fallback.
    if (server[0] == '\0')
        ReadDsnKey(dsn, "Server", "localhost", server, sizeof server);
    if (service[0] == '\0')
        ReadDsnKey(dsn, "Service", "vrexodbc", service, sizeof service);
    // encrypt and protocol start at -1 after ResetLoginSettings, so they are tested only after
    // this call.
    if (FillLateSettings(*this) != 0)
        return -1;
    // Demanded encryption is checked before any traffic: the older protocol has no keys.
    if (encrypt == 1 && protocol == kProtocolA02)
        return VREX_POST_DIAG(*this, -1, Diag::EncryptionNeedsA03);
    // The login timeout bounds the TCP connect and each handshake read; after login nothing times
    // out.
    // The table's text first, then where the server was looked for and why it was not reached.
    NetConnectFailure failure;
    if (!session.InitiateConnection(server, service, login_timeout, &failure))
        return VREX_POST_DIAG_DETAIL(*this, -1, Diag::ConnectionFailure, failure.text);
    session.SetReceiveTimeout(static_cast<int32_t>(login_timeout));
    // Any protocol value other than kProtocolA02 takes the A03 handshake.
    return protocol == kProtocolA02 ? OpenA02(*this) : Initialize_A03();
}

} // namespace vrexdrv
