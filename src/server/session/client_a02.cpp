// The legacy A02 handshake and the client character set (see client.h).
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/process/child_link.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"

namespace {

// Carries out the older handshake: byte order and revision are checked first, then one fixed-size
// block is read and split at blanks into platform, character set and user name. Initialize_A02
// returns 0 or the status of the first step that fails, and skips the steps after it. next_word
// walks the block by moving one shared position forward. SetCharset, which the A03 handshake calls
// too, chooses the conversions kept in the session's codec.
constexpr int A02_BLOCK = 78;

// Status values of the A02 reply.
constexpr int A02_OK = 0;
constexpr int A02_BAD_BYTE_ORDER = 1;
constexpr int A02_BAD_REVISION = 2;
constexpr int A02_READ_FAILED = 3;
constexpr int A02_BAD_CHARSET = 4;
constexpr int A02_NOT_REGISTERED = 5;
constexpr int A02_NEEDS_ENCRYPTION = 6;

const char* const A02_PLATFORMS[] = {"WIN16", "WIN32", "LINUX", "HP-UX"};

// The next word of the block at *pos: a run of blanks ends it, blanks before it are skipped; at
// most limit characters are kept.
std::string next_word(const std::string& text, size_t* pos, size_t limit) {
    size_t start = text.find_first_not_of(' ', *pos);
    if (start == std::string::npos) {
        *pos = text.size();
        return {};
    }
    size_t end = text.find(' ', start);
    if (end == std::string::npos)
        end = text.size();
    *pos = end;
    // Only the returned copy is cut to limit; *pos already stands behind the whole word, so the
    // tail of an overlong word is not taken for the next field. With "  WIN32 X" and *pos at 0,
    // start is 2, end is 7 and five characters come back.
    return text.substr(start, std::min(end - start, limit));
}

bool known_platform(const std::string& name) {
    for (const char* known : A02_PLATFORMS) {
        if (name == known)
            return true;
    }
    return false;
}

} // namespace

// Compares without regard to case and returns -1, with the codec untouched, when the name is
// neither of the two accepted ones; an empty name fails this way too.
int Client::SetCharset(ClientCodec& codec, const char* name) {
    bool client_iso = strcasecmp(name, "ISO8859-1") == 0;
    if (!client_iso && strcasecmp(name, "HPROMAN8") != 0)
        return -1;
    const Config* cfg = Vrex::GetConfig();
    const char* server = cfg != nullptr ? cfg->charset().c_str() : "ISO8859-1";
    if (strcasecmp(name, server) == 0) {
        // Client and server use the same character set here, so null converters mark that there is
        // nothing to convert.
        codec.outbound = codec.inbound = nullptr;
    } else if (client_iso) {
        // Outbound goes from the server's set to the client's, inbound the other way round.
        codec.outbound = CharsetRoman8ToIso();
        codec.inbound = CharsetIsoToRoman8();
    } else {
        codec.outbound = CharsetIsoToRoman8();
        codec.inbound = CharsetRoman8ToIso();
    }
    return 0;
}

int Client::Initialize_A02(uint8_t byte_order, uint8_t revision) {
    if (byte_order != 'H' && byte_order != 'L') {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: byteOrder = unknown (0x%02x)", byte_order);
        return A02_BAD_BYTE_ORDER;
    }
    gdebug_printf(GDEBUG_DBCALL, 2,
                  byte_order == 'H' ? "Client byte order: HighLow" : "Client byte order: LowHigh");
    codec.byteOrder = static_cast<char>(byte_order);
    if (revision != 7 && revision != 8) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: rev = unknown (0x%02x)", revision);
        return A02_BAD_REVISION;
    }
    gdebug_printf(GDEBUG_DBCALL, 2, "Client protocol revision: %d", revision);

    char block[A02_BLOCK];
    if (Recv(block, A02_BLOCK, 1) != 1) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: Read failed");
        return A02_READ_FAILED;
    }
    // The block need not hold a terminating NUL: the text ends at the first one or after 78 bytes.
    std::string text(block, strnlen(block, A02_BLOCK));
    size_t pos = 0;
    std::string platform = next_word(text, &pos, 23);
    std::string charset = next_word(text, &pos, 31);
    std::string user = next_word(text, &pos, 95);

    // An unlisted platform is only logged and the handshake goes on, whereas an unknown character
    // set ends it.
    if (!known_platform(platform))
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: platform = unknown ('%s')",
                      platform.c_str());
    gdebug_printf(GDEBUG_DBCALL, 2, "Client platform: %s", platform.c_str());
    if (SetCharset(codec, charset.c_str()) != 0) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: charset = unknown ('%s')", charset.c_str());
        return A02_BAD_CHARSET;
    }
    gdebug_printf(GDEBUG_DBCALL, 2, "Client charset: %s", charset.c_str());
    if (user.empty()) {
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s user unknown");
        user = "unknown";
    } else {
        gdebug_printf(GDEBUG_DBCALL, 2, "Client o/s user name: %s", user.c_str());
    }

    const Config* cfg = Vrex::GetConfig();
    // A nonzero result counts as a demand for encryption, as in A03_MustBeSecure. This handshake
    // exchanges no key, so such a client is turned away.
    if (cfg != nullptr && cfg->encryption() != nullptr && cfg->encryption()->Allowed(socket) != 0) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0,
                      "Unable to establish encrypted connection: client uses unsupported A02 protocol");
        return A02_NEEDS_ENCRYPTION;
    }
    // Registration comes after the other checks, so a client refused by one of them is not
    // registered.
    if (register_child(peerAddress.c_str(), peerName.c_str(), platform.c_str()) != 0) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Initialize_A02: Unable to register client connection");
        return A02_NOT_REGISTERED;
    }
    return A02_OK;
}
