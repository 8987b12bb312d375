// Handshake bytes for the scripted peer, from the process's own identity.
#include "driver/connect/login_bytes.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace vrex_test {

Bytes Item(char tag, const std::string& value) {
    ByteWriter w(ByteOrder::Big);
    w.u8(static_cast<uint8_t>(tag));
    // A length of 255 already takes the long form, because 0xFF is the marker itself: 254 is sent
    // as FE, 300 as FF 01 2C. The value must not exceed 65535 bytes, the most the 2-byte length
    // can hold.
    if (value.size() < 255)
        w.u8(static_cast<uint8_t>(value.size()));
    else
        w.u8(0xFF).u16(static_cast<uint16_t>(value.size()));
    w.text(value);
    return w.bytes();
}

Bytes OptionsEnd() {
    return Bytes{'\n', 0};
}

Bytes A03Block(const BlockItems& items) {
    ByteWriter w;
    // The peer is given the block as exact bytes, so the order of the items below matters as much
    // as their values.
    w.u8('L').u8(30);
    auto item = [&w](char tag, const std::string& value) { w.raw(Item(tag, value)); };
    if (!items.dsn.empty())
        item('d', items.dsn);
    item('V', "A.04.20");
    item('v', "03.00");
    item('o', "LINUX");
    item('c', items.charset);
    // The value is the character itself, not its number: 34 is sent as one double quote.
    if (items.quoting > 32)
        item('Q', std::string(1, static_cast<char>(items.quoting)));
    if (!items.options.empty())
        item('O', items.options);
    // The effective user counts, not the real one. Without a passwd entry the item is still sent,
    // with an empty value.
    const passwd* pw = getpwuid(geteuid());
    item('U', pw != nullptr ? pw->pw_name : "");
    item('p', std::to_string(getpid()));
    // The thread number ties the block to its builder: it matches only a connect made on the
    // thread that called this function.
    item('t', std::to_string(syscall(SYS_gettid)));
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The arguments in cmdline are separated by zero bytes, so this keeps the first one, cut to
    // 500 bytes. A path of 255 bytes or more takes the long item form.
    item('P', words.substr(0, words.find('\0')).substr(0, 500));
    if (!items.audit.empty())
        item('a', items.audit);
    if (items.encrypt)
        item('e', "1");
    // Pads short blocks to 80 bytes, counting the two trailer bytes: 70 bytes of items give n = 8
    // and 70 + 2 + 8 = 80. From 78 bytes on n is 0 and the block simply grows.
    const size_t n = w.size() <= 77 ? 78 - w.size() : 0;
    w.u8('\n').u8(static_cast<uint8_t>(n)).zeros(n);
    return w.bytes();
}

Bytes Str(const std::string& text) {
    return ByteWriter().u16(static_cast<uint16_t>(text.size())).text(text).bytes();
}

Bytes PlainRequest(uint16_t message, const Bytes& body) {
    // The length counts the body alone, without the message number: a logout with no body has
    // length 0.
    return ByteWriter().u32(static_cast<uint32_t>(body.size())).u16(message).raw(body).bytes();
}

Bytes PlainReply(int16_t rc, const Bytes& rest) {
    // Unlike in a request, the length includes the 2-byte code, so a reply with no rest has length
    // 2.
    return ByteWriter().u32(static_cast<uint32_t>(rest.size() + 2)).i16(rc).raw(rest).bytes();
}

Bytes LoginReplyRest(const std::string& version) {
    ByteWriter w;
    w.raw(Str(version));
    for (uint16_t i = 1; i <= 13; ++i)
        w.u16(i);
    return w.bytes();
}

Bytes LoginBody(const std::string& dsn, const std::string& user, const std::string& password) {
    return ByteWriter().raw(Str(dsn)).raw(Str(user)).raw(Str(password)).bytes();
}

void ExpectPlainLogin(StubPeer& peer, const std::string& dsn, const std::string& version) {
    // Only adds to the script: the caller appends what follows the login and then starts the peer.
    BlockItems items;
    items.dsn = dsn;
    peer.Expect(A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(Item('q', "SALES"))
        .Reply(OptionsEnd())
        .Expect(PlainRequest(5, LoginBody(dsn, "joe", "secret")), "login")
        .Reply(PlainReply(0, LoginReplyRest(version)));
}

void ExpectLogout(StubPeer& peer) {
    // ExpectEnd closes the script, so this comes after all other exchanges.
    peer.Expect(PlainRequest(8, {}), "logout").Reply(PlainReply(0)).ExpectEnd();
}

} // namespace vrex_test
