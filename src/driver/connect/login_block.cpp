// Login block and line.
#include "driver/connect/login_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/base/odbc_level.h"
#include "driver/connect/client_identity.h"
#include "driver/handles/connection.h"

namespace vrexdrv {
namespace {

// The host's byte-order letter: "L" least significant byte first, "B" most.
uint8_t ByteOrderLetter() {
    // The value 1 is stored as 01 00 on a little-endian host and 00 01 on a big-endian one, so its
    // first byte tells the order.
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? 'L' : 'B';
}

constexpr const char* kClientVersion = "A.04.20";
constexpr const char* kClientOdbcLevel = "03.00";
constexpr const char* kPlatform = "LINUX";

// Sends the text without its terminator; an empty text still makes an item, with length 0.
bool PutText(Connection& c, LoginBuffer& b, char tag, const char* text) {
    return PutLoginItem(c, b, tag, text, std::strlen(text));
}

} // namespace

// The returned pointer holds until the next call, which may move the data to a larger block. The
// reserved bytes count as used at once but are not initialised, so the caller must fill them all.
uint8_t* A03_MakeBuf(Connection& c, LoginBuffer& buffer, size_t n) {
    if (buffer.capacity < buffer.used + n) {
        // With 250 bytes used and 10 more wanted, 260 rounds up to 512.
        const size_t capacity = (buffer.used + n + 255) / 256 * 256;
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
        if (!grown) {
            buffer = LoginBuffer{};
            c.PostMemoryError(__FILE__, __LINE__);
            return nullptr;
        }
        // On the first call there is no old data, and memcpy must not be given a null source.
        if (buffer.used != 0)
            std::memcpy(grown.get(), buffer.data.get(), buffer.used);
        buffer.data = std::move(grown);
        buffer.capacity = capacity;
    }
    uint8_t* start = buffer.data.get() + buffer.used;
    buffer.used += n;
    return start;
}

// Writes the form ReadOption reads: 300 bytes go out as tag, FF, 01, 2C, value. A length of 255
// already needs the long form, because FF is the marker. Values over 65535 bytes are cut to that
// size.
bool PutLoginItem(Connection& c, LoginBuffer& buffer, char tag, const char* value, size_t length) {
    if (length > 0xFFFF)
        length = 0xFFFF;
    const size_t head = length < 0xFF ? 2 : 4;
    uint8_t* p = A03_MakeBuf(c, buffer, head + length);
    if (p == nullptr)
        return false;
    *p++ = static_cast<uint8_t>(tag);
    if (length < 0xFF) {
        *p++ = static_cast<uint8_t>(length);
    } else {
        *p++ = 0xFF;
        *p++ = static_cast<uint8_t>(length >> 8);
        *p++ = static_cast<uint8_t>(length);
    }
    std::memcpy(p, value, length);
    return true;
}

// Expects an empty buffer, so that the header comes first. Once ok is false nothing more is
// appended. Items 'V', 'v', 'o', 'c' and 'U' are sent even when empty; the others are left out
// when there is nothing to say.
bool BuildA03Block(Connection& c, LoginBuffer& b) {
    uint8_t* head = A03_MakeBuf(c, b, 2);
    if (head == nullptr)
        return false;
    // The header is filled in now because the items below may move the buffer and leave head
    // dangling.
    head[0] = ByteOrderLetter();
    head[1] = static_cast<uint8_t>(Connection::kProtocolA03);
    char value[512];
    bool ok = true;
    if (c.server_dsn.Length() != 0)
        ok = PutText(c, b, 'd', c.server_dsn.Text());
    ok = ok && PutText(c, b, 'V', kClientVersion) && PutText(c, b, 'v', kClientOdbcLevel) &&
         PutText(c, b, 'o', kPlatform) && PutText(c, b, 'c', c.charset);
    // Blank, control codes and the unset value 0 send no quote item.
    if (ok && c.quoting > 32) {
        const char q = static_cast<char>(c.quoting);
        ok = PutLoginItem(c, b, 'Q', &q, 1);
    }
    const char* extra = c.options ? c.options.get() : "";
    if (ok && kLevel.o_item_prefix != nullptr) {
        // Exactly one comma joins the prefix and the options: extra "a=1" gets one, ",a=1" brings
        // its own, and an empty extra leaves the prefix alone. The joined text is cut at 511
        // characters.
        const char* comma = extra[0] == '\0' || extra[0] == ',' ? "" : ",";
        std::snprintf(value, sizeof value, "%s%s%s", kLevel.o_item_prefix, comma, extra);
        ok = PutText(c, b, 'O', value);
    } else if (ok && extra[0] != '\0') {
        ok = PutText(c, b, 'O', extra);
    }
    // value is reused from item to item, which works because PutLoginItem copies it into the
    // buffer.
    client_user_id(value, sizeof value);
    if (ok && value[0] != '\0')
        ok = PutText(c, b, 'u', value);
    client_user_name(value, 80);
    ok = ok && PutText(c, b, 'U', value);
    client_process_id(value, sizeof value);
    if (ok && value[0] != '\0')
        ok = PutText(c, b, 'p', value);
    client_thread_id(value, sizeof value);
    if (ok && value[0] != '\0')
        ok = PutText(c, b, 't', value);
    client_process_name(value, 501);
    if (ok && value[0] != '\0')
        ok = PutText(c, b, 'P', value);
    if (ok && c.audit[0] != '\0')
        ok = PutText(c, b, 'a', c.audit);
    if (ok && c.encrypt == 1)
        ok = PutText(c, b, 'e', "1");
    if (!ok)
        return false;
    // Pads the block to at least 80 bytes, terminator and count included: 50 bytes used give n =
    // 28, and 50 + 2 + 28 = 80. From 78 used bytes on there is no padding. The header makes used
    // at least 2, so n fits its one byte.
    const size_t n = b.used <= 77 ? 78 - b.used : 0;
    uint8_t* tail = A03_MakeBuf(c, b, 2 + n);
    if (tail == nullptr)
        return false;
    tail[0] = '\n';
    tail[1] = static_cast<uint8_t>(n);
    std::memset(tail + 2, 0, n);
    return true;
}

void BuildA02Line(const Connection& c, uint8_t line[80]) {
    char user[80];
    client_user_name(user, sizeof user);
    if (user[0] == '\0')
        std::snprintf(user, sizeof user, "unknown");
    // The name is cut to 16 characters, and its blanks become underscores because a blank
    // separates the fields of the line.
    user[16] = '\0';
    for (char* p = user; *p != '\0'; ++p)
        if (*p == ' ')
            *p = '_';
    // Revision, blank, platform, blank, character set, blank, user; zero bytes up to 80.
    std::memset(line, 0, 80);
    size_t at = 0;
    auto put = [&](const char* text) {
        // Stops at 79 so that the last byte stays zero; a long character set shortens or drops the
        // user that follows.
        const size_t n = std::min(std::strlen(text), static_cast<size_t>(79 - at));
        std::memcpy(line + at, text, n);
        at += n;
    };
    line[at++] = ByteOrderLetter();
    line[at++] = static_cast<uint8_t>(Connection::kProtocolA02);
    put(" ");
    put(kPlatform);
    put(" ");
    put(c.charset);
    put(" ");
    put(user);
}

} // namespace vrexdrv
