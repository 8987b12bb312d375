// The session host program over TCP: each connection a session of its own process, plain and
// secure, the key pair renewed on request and taken by the next reply, and a session that ends
// without hurting the next.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/config/config_fixture.h"
#include "server/crypto/ossl_peer.h"
#include "server/session/aes_peer.h"
#include "server/session/client_fixture.h"
#include "support/session_host_process.h"

namespace vrex_test {
namespace {

// A driver connection: whole sends and exact reads with a guard time (never a sleep).
class Driver {
  public:
    explicit Driver(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Driver() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool Send(const Bytes& b) { return write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size()); }
    // Exactly n bytes, or fewer when the server closed or the guard time passed.
    Bytes Read(size_t n) {
        Bytes out;
        while (out.size() < n) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                break;
            unsigned char part[4096];
            ssize_t got = recv(fd_, part, std::min(sizeof part, n - out.size()), 0);
            if (got <= 0)
                break;
            out.insert(out.end(), part, part + got);
        }
        return out;
    }
    // True when the server closed the connection (after anything it still sent).
    bool Closed() { return Read(1).empty(); }

  private:
    int fd_ = -1;
};

class SessionHost : public ConfigTree {
  protected:
    void Start(const std::string& settings = {}) {
        std::string config = main_file("[config]\n");
        std::vector<std::string> extra;
        if (!settings.empty())
            extra.push_back(settings);
        ASSERT_TRUE(host_.start(SESSION_HOST_PATH, config, "*0D1", extra)) << host_.stderr_text();
    }
    // Hello with the given further items; returns the key item's value (empty without one).
    Bytes Hello(Driver& d, const Bytes& items = {}) {
        EXPECT_TRUE(d.Send(Cat({{'L', 30}, Item('c', "ISO8859-1"), items, {0x0A, 0}})));
        Bytes head = d.Read(18);
        EXPECT_EQ(head, Cat({{0, 0, 'V', 7}, B("A.04.20"), {'v', 5}, B("03.00")}));
        Bytes tag = d.Read(2);
        if (tag == Bytes{0x0A, 0})
            return {};
        EXPECT_EQ(tag.size(), 2u);
        EXPECT_EQ(tag[0], 'k');
        Bytes value = d.Read(tag[1]);
        EXPECT_EQ(d.Read(2), (Bytes{0x0A, 0}));
        return value;
    }
    SessionHostProcess host_;
};

const Bytes kAutocommitOn = {0x02, 0, 0, 0, 0x1B, 0, 0x01, 0};
const Bytes kOkReply = {0x02, 0, 0, 0, 0, 0};

TEST_F(SessionHost, EachConnectionIsASessionOfItsOwn) {
    Start("--no-crypto");
    {
        Driver first(host_.port()), second(host_.port());
        ASSERT_TRUE(first.ok() && second.ok());
        EXPECT_EQ(Hello(first), Bytes{});
        EXPECT_EQ(Hello(second), Bytes{});
        ASSERT_TRUE(first.Send(kAutocommitOn));
        EXPECT_EQ(first.Read(6), kOkReply);
        ASSERT_TRUE(second.Send({0, 0, 0, 0, 12, 0})); // refused id: the session ends, no reply
        EXPECT_TRUE(second.Closed());
        ASSERT_TRUE(first.Send(kAutocommitOn));
        EXPECT_EQ(first.Read(6), kOkReply);
    }
    // A secure demand without a crypto layer is refused.
    Driver third(host_.port());
    ASSERT_TRUE(third.Send(Cat({{'L', 30}, Item('c', "ISO8859-1"), Item('e', "1"), {0x0A, 0}})));
    EXPECT_EQ(third.Read(39), Cat({{37, 37}, B("Required crypto subsystem unavailable")}));
    EXPECT_TRUE(third.Closed());
    EXPECT_EQ(host_.stop(), 0);
    std::string log = host_.log();
    EXPECT_NE(log.find("ended: exit 0"), std::string::npos) << log;
    EXPECT_NE(log.find("ended: exit 1"), std::string::npos) << log;
    EXPECT_EQ(host_.stderr_text().find("Sanitizer"), std::string::npos) << host_.stderr_text();
}

// A secure session takes the key pair; after the host renews it the next reply carries the new
// public key, and the driver's next key block made with it is accepted.
TEST_F(SessionHost, RenewedKeyPairReachesTheSession) {
    Start();
    Driver d(host_.port());
    ASSERT_TRUE(d.ok());
    Bytes k = Hello(d, Item('e', "1"));
    ASSERT_GT(k.size(), 2u);
    EXPECT_EQ(Bytes(k.begin(), k.begin() + 2), (Bytes{0x80, 0})); // 128 bits, 'L' order
    Block pub(k.begin() + 2, k.end());

    Block key1(16, 0x61), key2(32, 0x62);
    Block block1 = rsa_public_encrypt(pub, std::string(key1.begin(), key1.end()));
    ASSERT_FALSE(block1.empty());
    Bytes body1 = aes_cbc_encrypt(key1, {0x01, 0});
    ASSERT_TRUE(d.Send(Cat({{static_cast<uint8_t>(block1.size()), static_cast<uint8_t>(block1.size() >> 8)},
                            block1,
                            {0x02, 0, 0, 0, 0x1B, 0},
                            body1})));
    Bytes reply = d.Read(22);
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0, 0, 0x02, 0, 0, 0}));
    EXPECT_EQ(aes_cbc_decrypt(key1, Block(reply.begin() + 6, reply.end())), (Block{0, 0}));

    ASSERT_EQ(host_.renew_keys(), 2u);
    ASSERT_TRUE(d.Send(Cat({{0, 0, 0x02, 0, 0, 0, 0x1B, 0}, body1})));
    Bytes b = d.Read(2);
    ASSERT_EQ(b.size(), 2u);
    size_t block_size = b[0] | static_cast<size_t>(b[1]) << 8;
    ASSERT_GT(block_size, 2u);
    Bytes key_block = d.Read(block_size);
    EXPECT_EQ(Bytes(key_block.begin(), key_block.begin() + 2), (Bytes{0x80, 0}));
    Block new_pub(key_block.begin() + 2, key_block.end());
    EXPECT_NE(new_pub, pub);
    reply = d.Read(20);
    EXPECT_EQ(aes_cbc_decrypt(key1, Block(reply.begin() + 4, reply.end())), (Block{0, 0})); // key kept

    Block block2 = rsa_public_encrypt(new_pub, std::string(key2.begin(), key2.end()));
    ASSERT_TRUE(d.Send(Cat({{static_cast<uint8_t>(block2.size()), static_cast<uint8_t>(block2.size() >> 8)},
                            block2,
                            {0x02, 0, 0, 0, 0x1B, 0},
                            aes_cbc_encrypt(key2, {0x01, 0})})));
    reply = d.Read(22);
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0, 0, 0x02, 0, 0, 0}));
    EXPECT_EQ(aes_cbc_decrypt(key2, Block(reply.begin() + 6, reply.end())), (Block{0, 0}));

    // A key block made with the old public key now fails: the session ends without a reply.
    Block stale = rsa_public_encrypt(pub, std::string(key1.begin(), key1.end()));
    ASSERT_TRUE(d.Send(Cat({{static_cast<uint8_t>(stale.size()), static_cast<uint8_t>(stale.size() >> 8)},
                            stale,
                            {0x02, 0, 0, 0, 0x1B, 0},
                            body1})));
    EXPECT_TRUE(d.Closed());
}

} // namespace
} // namespace vrex_test
