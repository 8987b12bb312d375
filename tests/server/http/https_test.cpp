// The status page over HTTPS with a certificate made by the test, and the ways HTTPS stays off or
// drops a connection.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "server/crypto/ossl_peer.h"
#include "server/crypto/vrex_enc.h"
#include "server/http/http_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::StatusPage;
using vrex_test::TraceCapture;

// Makes a fresh self-signed certificate and key for each test and drives http_accept with them
// over TLS on the test thread. The tests share one order of calls: Serve loads the settings that
// name the two files, http_tls_setup builds the context from them, http_tls_ready tells whether
// that worked, and only then is a connection accepted with its https argument true. Outcomes are
// told apart by http_accept's result, by what the client received and by the H trace lines.
class Https : public StatusPage {
  protected:
    void SetUp() override {
        StatusPage::SetUp();
        // Without this layer http_tls_setup reports TLS as not supported (see CryptoLayerMissing),
        // so it is up before each test body and taken down in TearDown.
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        cert_ = dir_.file("cert.pem");
        key_ = dir_.file("key.pem");
        ASSERT_TRUE(vrex_test::make_self_signed(cert_, key_));
    }
    void TearDown() override {
        StatusPage::TearDown();
        vrex_enc__cleanup();
    }
    std::string cert_, key_;
};

TEST_F(Https, PagesOverTls) {
    Serve("", "", "",
          "HttpsService = 0/4\nTLSCertChainFile = " + cert_ + "\nTLSCertKeyFile = " + key_ + "\n");
    http_tls_setup();
    ASSERT_TRUE(http_tls_ready());
    for (const char* path : {"/config", "/bh-logo.gif"}) {
        vrex_test::TlsClientResult client;
        // In a TLS handshake each side waits for the other, so this client cannot write everything
        // ahead as Exchange does. It runs beside http_accept and fills client by reference; client
        // may be read only after the join.
        std::thread peer([&] {
            client = vrex_test::tls_client(port_, std::string("GET ") + path + " HTTP/1.0\r\n\r\n", 1 << 20);
        });
        TraceCapture trace("H2");
        EXPECT_EQ(http_accept(listen_, true), 0);
        peer.join();
        EXPECT_TRUE(client.handshake);
        EXPECT_EQ(client.answer.compare(0, 17, "HTTP/1.0 200 OK\r\n"), 0) << path << client.answer;
        EXPECT_TRUE(trace.has_line("H1: HTTPS connection from 127.0.0.1")) << trace.text();
        EXPECT_TRUE(trace.has_line("H2: HTTPS finished 127.0.0.1"));
        if (std::string(path) == "/config") {
            EXPECT_NE(client.answer.find("<td>HttpsService</td><td>0/4</td>"), std::string::npos)
                << client.answer;
        }
    }
}

TEST_F(Https, PlainTextClientFailsTheHandshake) {
    Serve("", "", "", "TLSCertChainFile = " + cert_ + "\nTLSCertKeyFile = " + key_ + "\n");
    http_tls_setup();
    ASSERT_TRUE(http_tls_ready());
    TraceCapture trace("H0");
    // Starts at -1 so that the 0 checked below must come from http_accept: a failed handshake
    // counts as a handled connection, unlike a missing context, which gives -1.
    int result = -1;
    EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n", true, &result, true), "");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(trace.has_line("H0: TLS handshake failed - dropping HTTPS connection")) << trace.text();
}

TEST_F(Https, StalledHandshakeHitsTheDeadline) {
    Serve("", "", "", "TLSCertChainFile = " + cert_ + "\nTLSCertKeyFile = " + key_ + "\n");
    http_tls_setup();
    ASSERT_TRUE(http_tls_ready());
    // request_ms is the limit under test. The single byte is sent at once, well within
    // first_byte_ms, and the handshake then has 50 ms to complete.
    http_set_limits(HttpLimits{.first_byte_ms = 1500, .request_ms = 50, .send_ms = 5000});
    // The first byte of a TLS record, then nothing.
    TraceCapture trace("H0");
    // The client keeps its sending side open (close_send is false); otherwise the end of the
    // stream, not the deadline, could end the handshake.
    int result = -1;
    // At most a TLS alert comes back, never a page.
    EXPECT_EQ(Exchange("\x16", false, &result, true).find("HTTP"), std::string::npos);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(trace.has_line("H0: TLS handshake failed - dropping HTTPS connection")) << trace.text();
}

TEST_F(Https, DrippingClientHitsTheDeadline) {
    Serve("", "", "", "TLSCertChainFile = " + cert_ + "\nTLSCertKeyFile = " + key_ + "\n");
    http_tls_setup();
    ASSERT_TRUE(http_tls_ready());
    http_set_limits(HttpLimits{.first_byte_ms = 1500, .request_ms = 100, .send_ms = 5000});
    // A hello record of 512 bytes announced, then its bytes one by one: every single read is
    // quick, yet the handshake as a whole must end at the deadline, long before the record does.
    for (bool https : {true, false}) {
        // The length 5 is given because the literal ends in a zero byte, which a plain C string
        // would lose. The last two bytes, 02 00, announce the 512.
        const std::string start = https ? std::string("\x16\x03\x01\x02\x00", 5) : std::string("GET /");
        // 5 header bytes and 512 announced ones make 517. At 5 ms or more a byte the rest takes
        // over 2.5 s, against a deadline of 100 ms; the plain request would take over 7 s and
        // never sends a line end.
        const int total = https ? 517 : 1500;
        std::atomic<int> sent{0};
        int c = Connect();
        ASSERT_GE(c, 0);
        std::thread dripper([&] {
            // MSG_NOSIGNAL turns a send to a closed connection into an error result; without it
            // SIGPIPE would end the test program.
            if (send(c, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size()))
                return;
            for (sent = static_cast<int>(start.size()); sent < total; ++sent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the client's pace, not a wait
                if (send(c, "a", 1, MSG_NOSIGNAL) != 1)
                    break;
            }
        });
        EXPECT_EQ(http_accept(listen_, https), 0);
        dripper.join();
        close(c);
        // Falling short of total means that a send failed, so the server had closed before the
        // client was done.
        EXPECT_LT(sent.load(), total) << https;
    }
}

TEST_F(Https, ContextSetUpOrNot) {
    struct Case {
        std::string settings;
        std::string trace;
    };
    const Case cases[] = {
        {"", "H0: TLS is not configured - HTTPS status disabled"},
        {"TLSCertChainFile = " + cert_ + "\nTLSCertKeyFile = " + dir_.file("none.pem") + "\n",
         "H0: TLSCertKeyFile '" + dir_.file("none.pem") +
             "': No such file or directory - HTTPS status disabled"},
        {"TLSCertChainFile = " + dir_.file("none.pem") + "\nTLSCertKeyFile = " + key_ + "\n",
         "H0: TLSCertChainFile '" + dir_.file("none.pem") +
             "': No such file or directory - HTTPS status disabled"},
    };
    for (const Case& c : cases) {
        Serve("", "", "", c.settings);
        TraceCapture trace("H0");
        http_tls_setup();
        EXPECT_FALSE(http_tls_ready()) << c.settings;
        EXPECT_TRUE(trace.has_line(c.trace)) << trace.text();
        // Without a context an HTTPS connection is dropped before any answer.
        TraceCapture drop("H0");
        int result = 0;
        EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n", true, &result, true), "");
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(drop.has_line("H0: TLS is not configured - dropping HTTPS connection")) << drop.text();
    }
    // A chain file holding the key too serves both.
    std::string both = dir_.write("both.pem", vrex_test::read_file(key_) + vrex_test::read_file(cert_));
    Serve("", "", "", "TLSCertChainFile = " + both + "\n");
    http_tls_setup();
    EXPECT_TRUE(http_tls_ready());
}

TEST_F(Https, CryptoLayerMissing) {
    vrex_enc__cleanup();
    Serve("", "", "", "TLSCertChainFile = " + cert_ + "\n");
    TraceCapture trace("H0");
    http_tls_setup();
    EXPECT_FALSE(http_tls_ready());
    EXPECT_TRUE(trace.has_line("H0: TLS is not supported - HTTPS status disabled")) << trace.text();
    // Brought up again so that the cleanup in TearDown has its matching init.
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
}

} // namespace
