// A Client on one end of a local socket pair, with a configuration of its own; the test plays the
// driver on the other end with literal bytes. Replies that fit the socket buffer let a test run a
// handshake step on its own thread: the request goes in first, the step runs, the reply is read.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/vrex.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "server/process/child_link.h"
#include "server/process/key_area.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"
#include "support/bytes.h"

namespace vrex_test {

class ClientFixture : public LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        Configure("");
    }
    void TearDown() override {
        client_.reset();
        vrex_exit();
        Vrex::SetConfig(nullptr);
        child_set_key_area(nullptr);
        CloseSockets();
    }
    void CloseSockets() {
        for (int& fd : fds_) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    // A configuration whose [config] section holds extra (further sections may follow), a fresh
    // socket pair and a fresh client with its members only.
    void Configure(const std::string& extra) {
        client_.reset();
        CloseSockets();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        Load("[Plain]\nDatabase = h:1/DB\nQualifier = SALESQ\n\n[Secret]\nDatabase = h:1/DB\nEncryption = "
             "yes\n",
             "", "", extra);
        Vrex::SetConfig(cfg_.get());
        vrex_exit(); // a fresh engine state, as each session process has
        vrex_init();
        client_ = std::make_unique<Client>(fds_[0], "127.0.0.1", "peer.example", 40000, ClientStepsOnly{});
    }
    // Bytes the driver sends; end: the driver then closes its sending side.
    void Send(const Bytes& bytes, bool end = false) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (end)
            shutdown(fds_[1], SHUT_WR);
    }
    // Everything the server side has sent so far.
    Bytes Received() {
        Bytes out;
        unsigned char part[4096];
        for (ssize_t n; (n = recv(fds_[1], part, sizeof part, MSG_DONTWAIT)) > 0;)
            out.insert(out.end(), part, part + n);
        return out;
    }
    // Bytes still unread on the server side.
    Bytes Unread() {
        Bytes out;
        unsigned char part[256];
        for (ssize_t n; (n = recv(fds_[0], part, sizeof part, MSG_DONTWAIT)) > 0;)
            out.insert(out.end(), part, part + n);
        return out;
    }

    int fds_[2] = {-1, -1};
    std::unique_ptr<Client> client_;
};

// A listener's key pair in a key area of the test's own, installed as the process's area.
struct TestKeyArea {
    void Make() {
        ASSERT_EQ(vrex_enc__rsa_genkey(1024, &private_key, &public_key), 0);
        words.resize(key_area_size(private_key->length(), public_key->length()) / 4);
        ASSERT_EQ(key_area_create(words.data(), words.size() * 4, *private_key, *public_key), 0);
        child_set_key_area(words.data());
    }
    void* area() { return words.data(); }
    EncBlobPtr private_key, public_key;
    std::vector<uint32_t> words;
};

// Text as bytes.
inline Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One A03 item in its short form.
inline Bytes Item(char tag, const std::string& value) {
    return Cat({{static_cast<uint8_t>(tag), static_cast<uint8_t>(value.size())}, B(value)});
}

// The successful reply without qualifier and key: status 0, version items, end item.
inline Bytes PlainReply() {
    return Cat({{0, 0, 'V', 7}, B("A.04.20"), {'v', 5}, B("03.00"), {0x0A, 0}});
}

} // namespace vrex_test
