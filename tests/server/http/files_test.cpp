// Files of the library folder: text files with their tokens, binary files in chunks, types by
// extension, the style sheet (installed file or built-in, with its retry time) and the logo.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/http/http_fixture.h"
#include "server/http/http_state.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::StatusPage;
using vrex_test::TraceCapture;

class Files : public StatusPage {
  protected:
    std::string Get(const std::string& path) { return Exchange("GET " + path + " HTTP/1.0\r\n\r\n"); }
};

TEST_F(Files, TextFileWithTokens) {
    Serve();
    // $5, $ADD and $TIM look like tokens but must pass through unchanged. $TIM directly before
    // $ADDR checks that an abandoned match does not swallow the '$' that starts the real token.
    LibFile("readme.txt", "at $ADDR, $TIME.\ncost $5 $ADD $TIM$ADDR\n" + std::string(1500, 'x') + "$ADDR\n");
    TraceCapture trace("H2");
    std::string answer = Get("/file/readme.txt");
    const std::string addr = "127.0.0.1:" + std::to_string(port_);
    // The body starts with "at " and the headers do not contain it, so this cuts out exactly the
    // header block.
    EXPECT_EQ(answer.substr(0, answer.find("at ")),
              "HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: text/plain\r\n\r\n");
    std::string body = Body(answer);
    // The 3 and 2 are the lengths of "at " and ", ". With port 45678 the address has 15
    // characters, so 20 are compared. The time that follows varies, so the test only checks that
    // $TIME is gone.
    EXPECT_EQ(body.substr(0, 3 + addr.size() + 2), "at " + addr + ", ") << body;
    EXPECT_EQ(body.find("$TIME"), std::string::npos);
    EXPECT_NE(body.find(".\ncost $5 $ADD $TIM" + addr + "\n"), std::string::npos) << body;
    // A line longer than a read piece still has its token replaced when the token lies whole in one.
    EXPECT_NE(body.find(std::string(1500, 'x')), std::string::npos);
    EXPECT_TRUE(trace.has_line("H2: HTTP file: arg=readme.txt")) << trace.text();
    EXPECT_TRUE(trace.has_line("H2:  file=" + dir_.file("lib") + "/vrexodbcd/readme.txt"));
    EXPECT_TRUE(trace.has_line("H2:  mime type=text/plain"));
}

TEST_F(Files, TypesByExtension) {
    Serve();
    // The upper-case names show that the extension's case does not matter. A file with no
    // extension, or with .jpg, gets text/html, although .jpeg is known as an image.
    const std::pair<const char*, const char*> cases[] = {
        {"a.css", "text/css"},   {"a.JS", "text/javascript"}, {"a.xml", "text/xml"},
        {"a.txt", "text/plain"}, {"logo.jpg", "text/html"},   {"noext", "text/html"},
        {"a.GIF", "image/gif"},  {"a.jpeg", "image/jpeg"},
    };
    for (const auto& [name, type] : cases) {
        LibFile(name, "body $ADDR");
        std::string answer = Get(std::string("/file/") + name);
        EXPECT_EQ(answer.substr(0, answer.find("body")),
                  std::string("HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: ") + type + "\r\n\r\n")
            << name;
        // Text files have their tokens replaced; binary files are sent as they are.
        bool binary = std::string(type).compare(0, 6, "image/") == 0;
        // Checks both directions: an image body must equal the file, and a text body must differ
        // from it because $ADDR was replaced.
        EXPECT_EQ(Body(answer) == "body $ADDR", binary) << name << answer;
    }
}

TEST_F(Files, BinaryFileInChunks) {
    Serve();
    std::string bytes;
    // 7 and 256 share no factor, so the pattern runs through all 256 byte values, NUL and '$'
    // included. The 2500 bytes split into chunks of 1024, 1024 and 452.
    for (int i = 0; i < 2500; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    LibFile("pic.gif", bytes);
    TraceCapture trace("X3");
    std::string answer = Get("/file/pic.gif");
    EXPECT_EQ(Body(answer), bytes);
    std::vector<std::string> sends;
    // The capture holds other lines too, so only those starting with the 10 characters "net_send:
    // " are kept. The list shows the header going out in a send of its own, ahead of the chunks.
    for (const std::string& line : trace.lines())
        if (line.compare(0, 10, "net_send: ") == 0)
            sends.push_back(line);
    const std::string header = "HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: image/gif\r\n\r\n";
    EXPECT_EQ(sends, (std::vector<std::string>{"net_send: buffer contains " + std::to_string(header.size()) +
                                                   " bytes of data",
                                               "net_send: buffer contains 1024 bytes of data",
                                               "net_send: buffer contains 1024 bytes of data",
                                               "net_send: buffer contains 452 bytes of data"}))
        << trace.text();
}

TEST_F(Files, ClientThatDoesNotReadHitsTheSendLimit) {
    Serve();
    // 4 << 20 is 4194304 bytes, meant to be more than the socket buffers of both ends can hold, so
    // that the server's send has to wait for the client.
    LibFile("big.gif", std::string(4 << 20, 'g'));
    // Only 50 ms are allowed for sending, which keeps the test short. TearDown puts the default
    // limits back.
    http_set_limits(HttpLimits{.first_byte_ms = 1500, .request_ms = 5000, .send_ms = 50});
    int c = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(c, 0);
    int small = 4096;
    // The small receive buffer is set before connect, because TCP settles its window scaling while
    // connecting.
    ASSERT_EQ(setsockopt(c, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string request = "GET /file/big.gif HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(c, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    // The client reads nothing: the send gives up and the listener goes on.
    TraceCapture trace("X1");
    EXPECT_EQ(http_accept(listen_, false), 0);
    EXPECT_TRUE(trace.contains("net_send: send failed")) << trace.text();
    // Reading starts only now and collects what the buffers held until the server's side is gone.
    // Fewer than 4194304 bytes shows that the file was cut short.
    std::string got = vrex_test::read_to_end(c);
    EXPECT_LT(got.size(), std::size_t{4 << 20});
    close(c);
}

TEST_F(Files, StyleSheetFileFirstThenBuiltin) {
    Serve();
    // No sheet is installed yet, so this request gets the built-in one and also starts the retry
    // time that the next request runs into.
    std::string answer = Get("/vrexodbcd.css");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
    EXPECT_NE(answer.find("\r\nExpires: "), std::string::npos);
    EXPECT_NE(answer.find(" GMT\r\nContent-Type: text/css\r\n\r\n/* builtin vrexodbcd.css */\n"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("tr.o  { background-color:#ffffff; }\n"), std::string::npos);
    // An installed sheet is looked for again only after the retry time.
    LibFile("vrexodbcd.css", "body { color: red; }\n");
    EXPECT_NE(Get("/vrexodbcd.css").find("/* builtin"), std::string::npos);
    // Setting the time to 0 makes the next request look for the file again without waiting.
    http_settings().css_retry = 0;
    // Comparing the whole answer also shows that an installed sheet is sent without the Expires
    // line that the built-in one carries.
    EXPECT_EQ(Get("/vrexodbcd.css"),
              "HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: text/css\r\n\r\nbody { color: red; }\n");
}

TEST_F(Files, LogoAndExpires) {
    Serve();
    std::string answer = Get("/bh-logo.gif");
    // The status line with its line end has 17 characters and "Expires: " has 9, so the date
    // starts at offset 26, which is used again below.
    EXPECT_EQ(answer.substr(0, 26), "HTTP/1.0 200 OK\r\nExpires: ");
    std::string body = Body(answer);
    // Stops the test on a short body, as back() needs a non-empty string. A GIF's signature and
    // screen descriptor alone take 13 bytes.
    ASSERT_GT(body.size(), 13u);
    EXPECT_NE(answer.find(" GMT\r\nContent-Type: image/gif\r\n\r\nGIF89a"), std::string::npos);
    EXPECT_EQ(body.back(), ';'); // the GIF trailer
    // The header's date is a day ahead, in the HTTP date form.
    std::string expires = answer.substr(26, answer.find("\r\n", 26) - 26);
    std::tm tm{};
    ASSERT_NE(strptime(expires.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << expires;
    // timegm reads the fields as UTC, so the local time zone does not matter. The header was made
    // before this clock reading, so the difference can only shrink: 2 seconds of delay give 86398,
    // and up to 5 are accepted.
    long ahead = static_cast<long>(timegm(&tm) - std::time(nullptr));
    EXPECT_GE(ahead, 86400 - 5);
    EXPECT_LE(ahead, 86400);
}

} // namespace
