// Status page requests: methods, paths and refused names answered with their exact status lines,
// refused peers, a silent client, a client that stalls after its first byte, and random request
// lines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "server/http/http_fixture.h"
#include "support/fuzz_loop.h"
#include "support/param_name.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::StatusPage;
using vrex_test::TraceCapture;

class Requests : public StatusPage {
  protected:
    // The fuzz loop's entry: the input as a whole request on a fresh connection; every answer is
    // an HTTP answer.
    static int FuzzOne(const uint8_t* data, size_t size) {
        std::string input(reinterpret_cast<const char*>(data), size);
        std::string answer = current_->Exchange(input);
        EXPECT_EQ(answer.compare(0, 9, "HTTP/1.0 "), 0) << input;
        return 0;
    }
    static Requests* current_;
};
Requests* Requests::current_ = nullptr;

struct RequestCase {
    const char* request;
    const char* status;
    const char* marker; // a text the body holds
};

TEST_F(Requests, StatusLinesOfMethodsAndPaths) {
    Serve("[Sales]\nDatabase = db1\n");
    const RequestCase cases[] = {
        {"get / HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "<h1>400 Bad Request</h1>"},
        {"HEAD / HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "400"},
        {"GETX / HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request", "400"},
        // The peer ends before the empty line, or before any line end.
        {"GET / HTTP/1.0\r\n", "HTTP/1.0 400 Bad Request", "400"},
        {"GET /config", "HTTP/1.0 400 Bad Request", "400"},
        {"", "HTTP/1.0 400 Bad Request", "400"},
        {"POST /dsn HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "<h3>Configured Data Sources</h3>"},
        {"GET /config HTTP/1.0\nHost: x\n\n", "HTTP/1.0 200 OK", "<h3>Server Configuration</h3>"},
        {"GET /user HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "<h3>Configured users</h3>"},
        {"GET /session HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "<h3>Active Sessions</h3>"},
        // Only the exact path of a page finds it; any other is not found.
        {"GET /config?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "<h1>404 Not Found</h1>"},
        {"GET /CONFIG HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET /nosuch HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "A short overview"},
        {"GET /index HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK", "A short overview"},
        {"GET\r\n\r\n", "HTTP/1.0 200 OK", "A short overview"},
        {"GET /file/../x HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "<h1>404 Not Found</h1>"},
        {"GET /file/a..b HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET /file//etc/passwd HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET /file/\\x HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET /file/missing.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
        {"GET /file/ HTTP/1.0\r\n\r\n", "HTTP/1.0 404 Not Found", "404"},
    };
    for (const RequestCase& c : cases) {
        int result = -1;
        std::string answer = Exchange(c.request, true, &result);
        EXPECT_EQ(result, 0) << c.request;
        EXPECT_EQ(StatusLine(answer), c.status) << c.request;
        EXPECT_NE(answer.find(c.marker), std::string::npos) << c.request << answer;
    }
}

TEST_F(Requests, ErrorPageAndLongLines) {
    Serve();
    EXPECT_EQ(Exchange("get / HTTP/1.0\r\n\r\n"), "HTTP/1.0 400 Bad Request\r\nMIME-version: 1.0\r\n"
                                                  "Content-Type: text/html\r\n\r\n"
                                                  "<head><title>400 Bad Request</title></head>\n"
                                                  "<body><h1>400 Bad Request</h1></body>\n");
    // A request line longer than a line is read in pieces: the rest counts as a header line.
    // (The path, cut at the line's end, names no page.)
    std::string long_path = "GET /" + std::string(2000, 'a') + " HTTP/1.0\r\n\r\n";
    EXPECT_EQ(StatusLine(Exchange(long_path)), "HTTP/1.0 404 Not Found");
    // Nineteen header lines are read; the request is answered without waiting for more.
    std::string headers = "GET /config HTTP/1.0\r\n";
    for (int i = 0; i < 25; ++i)
        headers += "X-Header: " + std::to_string(i) + "\r\n";
    EXPECT_EQ(StatusLine(Exchange(headers + "\r\n")), "HTTP/1.0 200 OK");
}

TEST_F(Requests, RefusedPeer) {
    for (const char* access : {"Deny = 127.0.0.1\n", "Allow = 10.0.0.0/8\n"}) {
        Serve("", "", "", std::string("[Access]\n") + access);
        http_refusals_reset();
        TraceCapture trace("H2");
        EXPECT_EQ(Exchange("GET /config HTTP/1.0\r\n\r\n"),
                  "HTTP/1.0 403 Permission denied\r\nMIME-version: 1.0\r\n"
                  "Content-Type: text/html\r\n\r\n"
                  "<head><title>403 Permission denied</title></head>\n"
                  "<body><h1>403 Permission denied</h1></body>\n")
            << access;
        // Refused before its request was read, and logged at the default level.
        EXPECT_TRUE(trace.has_line("H0: Access denied - dropping HTTP connection from 127.0.0.1"))
            << trace.text();
        EXPECT_FALSE(trace.contains("H1: HTTP connection from")) << trace.text();
    }
    Serve("", "", "", "[Access]\nAllow = 127.0.0.0/8\n");
    EXPECT_EQ(StatusLine(Exchange("GET /config HTTP/1.0\r\n\r\n")), "HTTP/1.0 200 OK");
}

TEST_F(Requests, SilentClientIsDroppedAsSpeculative) {
    Serve();
    http_set_limits(HttpLimits{.first_byte_ms = 30});
    TraceCapture trace("H2");
    int result = 0;
    EXPECT_EQ(Exchange("", false, &result), "");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(trace.text(), "H2: Dropping speculative HTTP connection from 127.0.0.1\n");
}

TEST_F(Requests, StalledClientHitsTheDeadline) {
    Serve();
    http_set_limits(HttpLimits{.first_byte_ms = 1500, .request_ms = 50, .send_ms = 5000});
    // One byte, then nothing: the request cannot complete, so the listener answers and goes on.
    for (const char* partial : {"G", "GET /config HTTP/1.0\r\nHost: x"}) {
        int result = -1;
        EXPECT_EQ(StatusLine(Exchange(partial, false, &result)), "HTTP/1.0 400 Bad Request") << partial;
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Requests, RandomRequestLines) {
    Serve("[Sales]\nDatabase = db1\n", "[fred]\nName = Fred\n");
    LibFile("readme.txt", "$ADDR $TIME $\n");
    current_ = this;
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 30;
    options.random_inputs = 300;
    size_t runs = vrex_test::run_fuzz_loop(FuzzOne,
                                           {"GET / HTTP/1.0\r\n\r\n", "POST /dsn HTTP/1.0\r\nHost: a\r\n\r\n",
                                            "GET /file/readme.txt HTTP/1.0\r\n\r\n",
                                            "GET /session HTTP/1.1\nAccept: */*\n\n",
                                            "GET /file/../x\r\n\r\n", "GET /vrexodbcd.css HTTP/1.0\r\n\r\n"},
                                           options);
    EXPECT_GT(runs, 0u);
    current_ = nullptr;
    // The page still serves afterwards.
    EXPECT_EQ(StatusLine(Exchange("GET /config HTTP/1.0\r\n\r\n")), "HTTP/1.0 200 OK");
}

} // namespace
