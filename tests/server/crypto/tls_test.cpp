// TLS server side against a client written with OpenSSL in the test, over loopback TCP, with a
// self-signed certificate made by the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "server/crypto/ossl_peer.h"
#include "server/crypto/vrex_enc.h"
#include "server/crypto/vrex_tls.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

// A listening socket on 127.0.0.1 and a free port.
struct Listener {
    int fd = -1;
    int port = 0;
    // Binding with port 0 lets the kernel pick a free port, and getsockname reads it back. If a
    // step fails, port stays 0, which a test can check before it uses the listener.
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0)
            close(fd);
    }
    int accept_one() const { return accept(fd, nullptr, nullptr); }
    // A plain TCP client connected to the listener, or -1.
    int connect_client() const {
        // The kernel completes the connection from the listen backlog, so this returns before
        // accept_one is called. That lets one thread play both peers, connecting first and
        // accepting afterwards.
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (c >= 0 && connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(c);
            c = -1;
        }
        return c;
    }
};

class TlsServer : public ::testing::Test {
  protected:
    // The crypto layer is initialised before the context is made. The certificate and key are only
    // written to disk here; each test loads them itself, so it can also try wrong files or a
    // different order.
    void SetUp() override {
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        cert_ = dir_.file("cert.pem");
        key_ = dir_.file("key.pem");
        ASSERT_TRUE(vrex_test::make_self_signed(cert_, key_));
        ctx_ = vrex_tls__ctx_setup();
        ASSERT_TRUE(ctx_);
    }
    void TearDown() override {
        // Freed explicitly because the ctx_ member is destroyed only after TearDown, when the
        // crypto layer has already been cleaned up.
        vrex_tls__ctx_free(&ctx_);
        vrex_enc__cleanup();
    }
    vrex_test::TempDir dir_{"tls"};
    std::string cert_, key_;
    TlsCtxPtr ctx_;
};

TEST_F(TlsServer, HandshakeRequestAndAnswer) {
    // The certificate goes in before the key, so that the key can be checked against it.
    ASSERT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), cert_.c_str()), 0);
    ASSERT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), key_.c_str()), 0);
    Listener listener;
    ASSERT_GT(listener.port, 0);
    vrex_test::TlsClientResult client;
    // The client needs its own thread, since both ends of the handshake block on each other. The 6
    // is the length of "200 OK": after that many bytes the client stops reading and ends TLS.
    std::thread peer([&] { client = vrex_test::tls_client(listener.port, "GET / HTTP/1.0\r\n\r\n", 6); });
    int s = listener.accept_one();
    ASSERT_GE(s, 0);
    vrex_test::TraceCapture trace("P2");
    TlsConnPtr conn;
    ASSERT_EQ(vrex_tls__connect(ctx_.get(), &conn, s), 0);
    char buf[64];
    // One call is enough for the request: the client passes its 18 bytes to a single SSL_write, so
    // they travel in one TLS record and fit in buf.
    int n = vrex_tls__recv(conn.get(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(vrex_tls__send(conn.get(), "200 OK", 6), 6);
    // The client ends TLS after the answer: the end of the stream reads as 0.
    EXPECT_EQ(vrex_tls__recv(conn.get(), buf, sizeof buf), 0);
    EXPECT_TRUE(trace.has_line("P2: vrex_tls__recv: SSL_read EOF")) << trace.text();
    // A negative size gives -1, which keeps it apart from the 0 that marks the end of the stream.
    EXPECT_EQ(vrex_tls__recv(conn.get(), buf, -1), -1);
    // The thread writes client, so its fields may be read only after the join.
    peer.join();
    EXPECT_TRUE(client.handshake);
    EXPECT_EQ(client.answer, "200 OK");
    // Freeing takes the address of the pointer and leaves it null. The accepted socket remains the
    // test's to close.
    vrex_tls__conn_free(&conn);
    EXPECT_EQ(conn, nullptr);
    close(s);
}

TEST_F(TlsServer, PeerLeavingBeforeTheHandshakeIsQuiet) {
    ASSERT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), cert_.c_str()), 0);
    ASSERT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), key_.c_str()), 0);
    Listener listener;
    int c = listener.connect_client();
    ASSERT_GE(c, 0);
    // The connection already waits in the backlog, so accept still returns it, and the server's
    // first read of the handshake finds the end of the stream.
    close(c);
    int s = listener.accept_one();
    ASSERT_GE(s, 0);
    vrex_test::TraceCapture trace("P2");
    TlsConnPtr conn;
    EXPECT_EQ(vrex_tls__connect(ctx_.get(), &conn, s), -1);
    EXPECT_EQ(conn, nullptr);
    // Comparing the whole captured text, not searching it for a line, makes any further message a
    // failure.
    EXPECT_EQ(trace.text(), "P2: vrex_tls__connect: SSL_accept EOF\n");
    close(s);
}

TEST_F(TlsServer, PlainTextPeerFailsTheHandshake) {
    ASSERT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), cert_.c_str()), 0);
    ASSERT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), key_.c_str()), 0);
    Listener listener;
    int c = listener.connect_client();
    ASSERT_GE(c, 0);
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    // The -1 leaves out the terminating NUL, so 18 bytes are sent. The client stays open until the
    // end of the test, so the handshake fails on these bytes and not on an end of stream.
    ASSERT_EQ(send(c, request, sizeof request - 1, 0), static_cast<ssize_t>(sizeof request - 1));
    int s = listener.accept_one();
    ASSERT_GE(s, 0);
    vrex_test::TraceCapture trace("P2");
    TlsConnPtr conn;
    EXPECT_EQ(vrex_tls__connect(ctx_.get(), &conn, s), -1);
    EXPECT_EQ(conn, nullptr);
    EXPECT_TRUE(trace.has_line("P2: vrex_tls__connect:4: SSL_accept failed (1)")) << trace.text();
    EXPECT_TRUE(trace.contains("P2: vrex_tls__connect:4: SSL_accept error:")) << trace.text();
    close(s);
    close(c);
}

// Pins three results of the setters: 0 when the file was loaded, 1 when there is nothing to load
// (a null argument or a file without a private key), and -1 when a file cannot be opened, is
// damaged or does not match.
TEST_F(TlsServer, KeyAndCertificateFiles) {
    // A key file holding only certificates holds no PEM private key.
    vrex_test::TraceCapture trace("P0");
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), cert_.c_str()), 1);
    EXPECT_EQ(trace.text(), "");
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), dir_.write("text.pem", "no key here\n").c_str()), 1);
    EXPECT_EQ(trace.text(), "");
    // A key block that is damaged is a failure, not a missing key.
    std::string damaged = vrex_test::read_file(key_);
    // Overwrites the first 8 characters after the BEGIN line with '!', which is not in the base64
    // alphabet. That line is 27 characters long, so positions 28 to 35 change and the file still
    // announces a private key.
    damaged.replace(damaged.find('\n') + 1, 8, "!!!!!!!!");
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), dir_.write("bad.pem", damaged).c_str()), -1);
    EXPECT_TRUE(trace.contains("P0: vrex_tls__ctx_set_private_key:1: SSL_CTX_use_PrivateKey_file "))
        << trace.text();
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), nullptr), 1);
    EXPECT_EQ(vrex_tls__ctx_set_private_key(nullptr, key_.c_str()), 1);
    EXPECT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), nullptr), 1);
    EXPECT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), dir_.file("missing.pem").c_str()), -1);
    EXPECT_TRUE(trace.contains("P0: vrex_tls__ctx_set_cert_chain:1: SSL_CTX_use_certificate_chain_file "))
        << trace.text();
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), dir_.file("missing.pem").c_str()), -1);
    // A private key that does not belong to the loaded certificate is refused.
    ASSERT_EQ(vrex_tls__ctx_set_cert_chain(ctx_.get(), cert_.c_str()), 0);
    // The second key is valid and matches its own certificate, so only the mismatch with the
    // loaded certificate can cause the refusal.
    std::string other_cert = dir_.file("c2.pem"), other_key = dir_.file("k2.pem");
    ASSERT_TRUE(vrex_test::make_self_signed(other_cert, other_key));
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), other_key.c_str()), -1);
    // The right key still loads afterwards, so a refused key leaves the context usable.
    EXPECT_EQ(vrex_tls__ctx_set_private_key(ctx_.get(), key_.c_str()), 0);
}

} // namespace
