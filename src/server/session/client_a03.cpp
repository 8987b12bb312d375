// The A03 handshake: opening items from the client, the encryption decision, the reply with the
// server's version, the default qualifier and the public key, or a refusal (see client.h).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/gdebug.h"
#include "engine/vrex.h"
#include "server/config/config.h"
#include "server/config/tmp_dsn.h"
#include "server/process/child_link.h"
#include "server/process/key_area.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"

// Negotiates a session through tagged, length-prefixed items. Initialize_A03 reads them with
// A03_ReadOption until the end tag, and A03_Item either collects them in this struct or hands them
// straight to the engine. The collected values then drive the character set, the encryption
// decision, the audit items and the registration, in that order. A03_Reply answers last, adding
// the public key if the session must be secure. Several failures send the client a refusal text
// first, while a failed read or allocation just ends the handshake with -1.
struct A03Options {
    std::string platform, charset, user, dsn, encrypt;
    std::string pname, info, pid, tid, uid;
    bool has_dsn = false, has_encrypt = false;
};

namespace {

// Closes the item list in both directions. It is not a letter, so it cannot collide with the tag
// of an option.
constexpr uint8_t END_TAG = 0x0A;
// A longer text is cut to this many bytes and gets " ..." appended, which makes 254 bytes, the
// 0xFE that A03_SendError writes as the length.
constexpr size_t REFUSAL_TEXT_MAX = 250;

const char* const REFUSE_REVISION = "Client protocol revision not recognized";
const char* const REFUSE_CHARSET = "Client character set not recognized";
const char* const REFUSE_CRYPTO = "Required crypto subsystem unavailable";
const char* const REFUSE_REGISTER = "Unable to register client connection";

bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Copies at most limit bytes and stops earlier at a NUL. The value must have been filled by
// A03_ReadOption, which allocates the data even for an empty item.
std::string kept(const HandshakeBuffer& value, size_t limit) {
    const char* text = reinterpret_cast<const char*>(value.data.get());
    return std::string(text, strnlen(text, limit));
}

void audit(const char* name, const std::string& value, int order) {
    vrex_set_audit(name, value.c_str(), order);
}

} // namespace

// Makes room for at least need bytes and keeps the first length bytes. Growth replaces the
// storage, so pointers taken from buffer.data earlier must not be used afterwards. If the
// allocation fails, the buffer stays as it was.
int Client::A03_MakeBuf(HandshakeBuffer& buffer, size_t need) {
    if (need <= buffer.capacity)
        return 0;
    // Rounds up to a multiple of 256 that is greater than need: 255 gives 256, while 256 gives
    // 512.
    size_t capacity = (need / 256 + 1) * 256;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[capacity]);
    if (data == nullptr) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_MakeBuf: memory allocation failed");
        return -1;
    }
    if (buffer.length > 0)
        std::memcpy(data.get(), buffer.data.get(), buffer.length);
    buffer.data = std::move(data);
    buffer.capacity = capacity;
    return 0;
}

// Reads one item: a tag byte, a length byte and the value. Returns 0 with the value
// NUL-terminated, or -1 when a read or allocation fails or the tag is neither a letter nor the end
// tag.
int Client::A03_ReadOption(HandshakeBuffer& value, int* tag) {
    uint8_t head[2];
    if (Recv(head, 1, 0) != 1) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_ReadOption: Read failed");
        return -1;
    }
    if (!is_letter(head[0]) && head[0] != END_TAG) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_ReadOption: Protocol failure");
        return -1;
    }
    *tag = head[0];
    // The end tag carries a length byte as well; it has to be consumed here or it would be left in
    // front of the client's next data.
    if (Recv(head + 1, 1, 0) != 1) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_ReadOption: Read failed");
        return -1;
    }
    size_t length = head[1];
    // For an option, 255 is no length but announces two more bytes holding the real one.
    if (length == 255 && *tag != END_TAG) {
        uint8_t wide[2];
        if (Recv(wide, 2, 0) != 1) {
            gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_ReadOption: Read failed");
            return -1;
        }
        // The high byte comes first whatever byte order the client announced: 0x01 0x2C gives 300.
        length = static_cast<size_t>(wide[0]) << 8 | wide[1];
    }
    // Marks the previous item as dropped, so that A03_MakeBuf does not copy it when it has to grow
    // the buffer.
    value.length = 0;
    // The extra byte holds the NUL that lets A03_Item read the value as a C string.
    if (A03_MakeBuf(value, length + 1) != 0)
        return -1;
    if (length > 0 && Recv(value.data.get(), static_cast<int>(length), 0) != 1) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_ReadOption: Read failed");
        return -1;
    }
    value.data[length] = 0;
    value.length = length;
    return 0;
}

// Sends a refusal as two equal length bytes followed by the text without a NUL. A text of 35 bytes
// goes out as 35, 35 and the text, 37 bytes in all. A successful reply starts with two zero bytes
// instead, so the text must not be empty.
int Client::A03_SendError(const char* text) {
    size_t n = std::strlen(text);
    HandshakeBuffer buffer;
    if (A03_MakeBuf(buffer, REFUSAL_TEXT_MAX + 6) != 0)
        return -1;
    uint8_t* out = buffer.data.get();
    if (n <= REFUSAL_TEXT_MAX) {
        out[0] = out[1] = static_cast<uint8_t>(n);
        std::memcpy(out + 2, text, n);
        buffer.length = n + 2;
    } else {
        out[0] = out[1] = 0xFE;
        std::memcpy(out + 2, text, REFUSAL_TEXT_MAX);
        std::memcpy(out + 2 + REFUSAL_TEXT_MAX, " ...", 4);
        buffer.length = REFUSAL_TEXT_MAX + 6;
    }
    return Send(buffer.data.get(), static_cast<int>(buffer.length)) == 1 ? 0 : -1;
}

// Writes an item in the form A03_ReadOption reads. Lengths up to 254 take one byte; 255 itself
// needs the long form, giving tag, 255, 0, 255. Returns -1 when the length does not fit in 16 bits
// or memory runs out.
int Client::A03_Append(HandshakeBuffer& buffer, int tag, const void* value, size_t length) {
    if (length > 0xFFFF || A03_MakeBuf(buffer, buffer.length + 4 + length) != 0)
        return -1;
    // Taken only after A03_MakeBuf, which may have moved the data. The four bytes reserved there
    // cover the longer of the two headers.
    uint8_t* out = buffer.data.get() + buffer.length;
    *out++ = static_cast<uint8_t>(tag);
    if (length <= 254) {
        *out++ = static_cast<uint8_t>(length);
    } else {
        *out++ = 255;
        *out++ = static_cast<uint8_t>(length >> 8);
        *out++ = static_cast<uint8_t>(length);
    }
    // The end item passes a null value, which memcpy must not be given even for zero bytes.
    if (length > 0)
        std::memcpy(out, value, length);
    buffer.length = static_cast<size_t>(out - buffer.data.get()) + length;
    return 0;
}

// Tags are case-sensitive: 'O' and 'o' are different options. Text kept for later is copied into
// options because the next read overwrites the value buffer, and a repeated item replaces the
// earlier one.
int Client::A03_Item(int tag, const HandshakeBuffer& value, A03Options& options) {
    const char* text = reinterpret_cast<const char*>(value.data.get());
    switch (tag) {
    case 'O':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client connection option: %s", text);
        vrex_set_conn_options(text);
        break;
    case 'P':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s process name: %s", text);
        options.pname = text;
        break;
    case 'Q':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client identifier quote character: %s", text);
        vrex_set_quote_char(text[0]);
        break;
    case 'U':
        options.user = kept(value, 80);
        break;
    case 'V':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client version: %s", text);
        vrex_set_client_version(text);
        break;
    case 'a':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client audit info: %s", text);
        options.info = text;
        break;
    case 'c':
        options.charset = kept(value, 16);
        break;
    case 'd':
        options.dsn = text;
        options.has_dsn = true;
        break;
    case 'e':
        options.encrypt = text;
        options.has_encrypt = true;
        break;
    case 'o':
        options.platform = kept(value, 16);
        break;
    case 'p':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s process id: %s", text);
        options.pid = text;
        break;
    case 't':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s thread id: %s", text);
        options.tid = text;
        break;
    case 'u':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s user id: %s", text);
        options.uid = text;
        break;
    case 'v':
        gdebug_printf(GDEBUG_DBCALL, 2, "Client api version: %s", text);
        break;
    // An unknown letter is skipped rather than refused, so a client may send options this server
    // does not handle.
    default:
        gdebug_printf(GDEBUG_DBCALL, 2, "Unknown client option 0x%02x ignored", tag);
        break;
    }
    return 0;
}

// The data source item, the last one sent: its qualifier becomes the default; 1 when the data
// source demands encryption.
static int apply_dsn(const std::string& name) {
    Config* cfg = Vrex::GetConfig();
    // In these cases the default qualifier is left alone and no encryption is demanded.
    if (cfg == nullptr || name.empty() || IsTmpDsnName(name.c_str()))
        return 0;
    cfg->ReleaseDsn();
    if (cfg->GetDsn(name.c_str()) == 2) {
        cfg->ReleaseDsn();
        return 0;
    }
    const DsnEntry* dsn = cfg->CurrentDsn(nullptr);
    if (dsn == nullptr)
        return 0;
    // An entry without a qualifier of its own lends its name instead.
    vrex_set_default_qual(dsn->qualifier.empty() ? dsn->name.c_str() : dsn->qualifier.c_str());
    return (dsn->flags & DSN_ENCRYPTION) != 0 ? 1 : 0;
}

// Returns 1 if the client, the data source or the configuration asks for encryption; none of them
// can cancel the demand of another.
int Client::A03_MustBeSecure(const A03Options& options) {
    // The data source item sets the default qualifier even when the client demands encryption too.
    const bool dsn_demands = options.has_dsn && apply_dsn(options.dsn);
    // The text is read as a decimal number: "1" demands encryption, while "0" or text without a
    // leading number leaves the decision to the checks below.
    if (options.has_encrypt && std::strtol(options.encrypt.c_str(), nullptr, 10) != 0)
        return 1;
    if (dsn_demands)
        return 1;
    const Config* cfg = Vrex::GetConfig();
    return cfg != nullptr && cfg->encryption() != nullptr && cfg->encryption()->Allowed(socket) != 0 ? 1 : 0;
}

// Builds the whole reply before sending it, so a failure on the way can still be answered with a
// refusal alone. Returns 0 only once the reply has been sent.
int Client::A03_Reply(int must_secure) {
    HandshakeBuffer reply;
    if (A03_MakeBuf(reply, 256) != 0)
        return -1;
    reply.data[0] = reply.data[1] = 0;
    reply.length = 2;
    if (A03_Append(reply, 'V', "A.04.20", 7) != 0 || A03_Append(reply, 'v', "03.00", 5) != 0)
        return -1;
    // This may be the qualifier that apply_dsn set while the encryption decision was made, so
    // A03_MustBeSecure has to run before this method.
    if (const char* qual = vrex_get_default_qual()) {
        if (A03_Append(reply, 'q', qual, std::strlen(qual)) != 0)
            return -1;
    }
    if (must_secure) {
        // Generation 0 never equals the area's, so a session that must be secure gets a pair
        // whenever the process has a key area.
        if (import_key_pair(&keyGeneration, &privateKey, &encRsaPublicKey) != 1 ||
            encRsaPublicKey == nullptr) {
            LogStartup();
            gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A03: required crypto subsystem unavailable");
            A03_SendError(REFUSE_CRYPTO);
            return -1;
        }
        // The two extra bytes hold the AES session key size in bits, which PutPublicKey writes in
        // front of the key blob.
        int size = encRsaPublicKey->length() + 2;
        std::unique_ptr<uint8_t[]> key(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (key == nullptr) {
            gdebug_printf(GDEBUG_DBCALL, 0, "Client::A03_MakeBuf: memory allocation failed");
            return -1;
        }
        if (PutPublicKey(key.get(), size) != 0 ||
            A03_Append(reply, 'k', key.get(), static_cast<size_t>(size)) != 0)
            return -1;
        gdebug_printf(GDEBUG_DBCALL, 2, "Using secure connection.");
        // ReadMessage and WriteMessage pass this flag to the framing of the later requests and
        // replies.
        secure = 1;
    }
    if (A03_Append(reply, END_TAG, nullptr, 0) != 0)
        return -1;
    if (Send(reply.data.get(), static_cast<int>(reply.length)) != 1)
        return -1;
    initialising = 0;
    return 0;
}

int Client::Initialize_A03(uint8_t byte_order, uint8_t revision) {
    gdebug_printf(GDEBUG_DBCALL, 2,
                  byte_order == 'H' ? "Client byte order: HighLow" : "Client byte order: LowHigh");
    codec.byteOrder = static_cast<char>(byte_order);
    // The byte order is stored before this check, and the refusal is sent as plain text that does
    // not depend on the revision.
    if (revision != 30) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A03: revision = unknown (0x%02x)", revision);
        A03_SendError(REFUSE_REVISION);
        return -1;
    }
    gdebug_printf(GDEBUG_DBCALL, 2, "Client protocol revision: %d", revision);
    a03 = 1;

    A03Options options;
    HandshakeBuffer value;
    // The value buffer is reused for each item and keeps its capacity. A failed read ends the
    // handshake without a refusal.
    for (;;) {
        int tag = 0;
        if (A03_ReadOption(value, &tag) != 0) {
            LogStartup();
            return -1;
        }
        if (tag == END_TAG)
            break;
        A03_Item(tag, value, options);
    }

    // Audit items carry what the client sent, before the defaults below fill the gaps.
    std::string os_sent = options.platform, user_sent = options.user;
    if (options.platform.empty())
        options.platform = "unknown";
    // A client that sent no character set is refused here, since SetCharset rejects the empty
    // name; platform and user get a default instead.
    if (SetCharset(codec, options.charset.c_str()) != 0) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A03: charset = unknown ('%s')",
                      options.charset.c_str());
        A03_SendError(REFUSE_CHARSET);
        return -1;
    }
    if (options.user.empty())
        options.user = "unknown";
    gdebug_printf(GDEBUG_DBCALL, 2, "Client platform: %s", options.platform.c_str());
    gdebug_printf(GDEBUG_DBCALL, 2, "Client charset: %s", options.charset.c_str());
    gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s user name: %s", options.user.c_str());

    int must_secure = A03_MustBeSecure(options);
    // Checked before registration, so a missing crypto subsystem is reported early; the key pair
    // itself is fetched later, in A03_Reply.
    if (must_secure && !vrex_enc__ready()) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A03: required crypto subsystem unavailable");
        A03_SendError(REFUSE_CRYPTO);
        return -1;
    }

    audit("os", os_sent, 2);
    audit("uid", options.uid, 51);
    audit("user", user_sent, 52);
    audit("pid", options.pid, 61);
    audit("tid", options.tid, 62);
    audit("pname", options.pname, 63);
    audit("info", options.info, 71);
    // Records the outcome of the decision, not just the revision: "30s" stands for a session that
    // must be secure.
    audit("protocol", must_secure ? "30s" : "30", 1);
    char ip[128];
    std::snprintf(ip, sizeof ip, "%s:%u", peerAddress.c_str(), peerPort);
    audit("ip", ip, 3);

    // Must precede the reply: once the client has been told of success, a failed registration
    // could no longer be reported as a refusal.
    if (register_child(peerAddress.c_str(), peerName.c_str(), options.platform.c_str()) != 0) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A03: %s", REFUSE_REGISTER);
        A03_SendError(REFUSE_REGISTER);
        return -1;
    }
    return A03_Reply(must_secure);
}
