/*
 * Runs the HTTP server code and its client in a single thread over loopback TCP. SetUp makes the
 * library folder and a listening socket, and Serve loads a configuration and hands it to the
 * server together with that folder. Exchange then sends a request, lets http_accept handle the
 * connection and reads the answer to its end. The server's settings are global, so TearDown resets
 * them for the next test.
 */
#include "server/http/http_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/http/http_state.h"

namespace vrex_test {

void StatusPage::SetUp() {
    LoginFiles::SetUp();
    ASSERT_EQ(mkdir(dir_.file("lib").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.file("lib/vrexodbcd").c_str(), 0700), 0);
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listen_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listen_, 16), 0);
    ASSERT_EQ(getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
}

void StatusPage::TearDown() {
    // The server was given a raw pointer to the configuration that cfg_ owns, so it is detached
    // before the fixture goes away.
    http_set_server(nullptr, nullptr);
    http_set_limits(HttpLimits{});
    http_tls_cleanup();
    http_settings().css_retry = 0;
    if (listen_ >= 0)
        close(listen_);
}

void StatusPage::Serve(const std::string& dsn, const std::string& users, const std::string& pswd,
                       const std::string& extra) {
    Load(dsn, users, pswd, extra);
    ASSERT_TRUE(cfg_);
    http_set_server(cfg_.get(), dir_.file("lib").c_str());
}

void StatusPage::LibFile(const std::string& name, const std::string& bytes) {
    dir_.write("lib/vrexodbcd/" + name, bytes);
}

int StatusPage::Connect() {
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (c >= 0 && connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(c);
        c = -1;
    }
    return c;
}

std::string StatusPage::Exchange(const std::string& request, bool close_send, int* result, bool https) {
    int c = Connect();
    EXPECT_GE(c, 0);
    if (c < 0)
        return "";
    // The kernel holds the connection and the request until http_accept runs, so both have to fit
    // its buffers. The same goes for the answer, which is read only after http_accept returns.
    EXPECT_EQ(send(c, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // Closes only the sending half: the server sees the end of the request, and the answer can
    // still arrive.
    if (close_send)
        shutdown(c, SHUT_WR);
    int rc = http_accept(listen_, https);
    if (result != nullptr)
        *result = rc;
    std::string answer = read_to_end(c);
    close(c);
    return answer;
}

std::string StatusPage::StatusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

std::string StatusPage::Body(const std::string& answer) {
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string read_to_end(int socket) {
    std::string out;
    char buf[4096];
    ssize_t n;
    // Both a closed connection and an error end the loop, and what arrived before is kept.
    while ((n = recv(socket, buf, sizeof buf, 0)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

} // namespace vrex_test
