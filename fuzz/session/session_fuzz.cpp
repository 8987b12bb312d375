// Fuzz entry of whole vrexodbcd sessions.
#include "fuzz/session/session_fuzz.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/vrex.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/server/scratch.h"
#include "fuzz/standin.h"
#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/process/child_link.h"
#include "server/process/key_area.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"
#include "wireclient/wire_session.h"

namespace {

constexpr int kMaxRequests = 64;
// Tries at an input's set-up (handshake and login) before it counts as a failure.
constexpr int kSetupAttempts = 5;

// All sessions come from one address: with the server's default slowing of failed logins, every
// input after the first few failures would wait for seconds.
constexpr const char* kConfig = "[config]\nLoginDelay = 0\n";

// What every session of the process shares: the configuration, the key area and a listening
// socket on a free loopback port.
struct SessionWorld {
    FuzzScratch scratch{"vrex-sessfuzz"};
    std::unique_ptr<Config> config;
    std::vector<uint32_t> key_area;
    int listener = -1;
    std::string address;

    SessionWorld() {
        const std::string& db = fuzz_standin_address(VREX_SOURCE_DIR "/tests/fixtures/fuzz");
        if (db.empty() || scratch.empty())
            return;
        const std::string dsn = "[Plain]\nDatabase = " + db +
                                "/CASES\nEnableWrite = readonly\n\n[Secret]\nDatabase = " + db +
                                "/CASES\nEncryption = yes\n";
        if (!scratch.write("odbc.dsn", dsn) || !scratch.write("odbc.user", "[fuzz]\nPassword = pw\n") ||
            !scratch.write("odbc.pswd", "") || !scratch.write("odbc.cfg", kConfig))
            return;
        config = std::make_unique<Config>();
        if (config->Setup(scratch.path("odbc.cfg").c_str()) != 0 || vrex_enc__init(nullptr) != 0)
            return;
        Vrex::SetConfig(config.get());
        EncBlobPtr private_key, public_key;
        if (vrex_enc__rsa_genkey(1024, &private_key, &public_key) != 0)
            return;
        key_area.resize(key_area_size(private_key->length(), public_key->length()) / 4 + 1);
        if (key_area_create(key_area.data(), key_area.size() * 4, *private_key, *public_key) != 0)
            return;
        child_set_key_area(key_area.data());
        listener = Listen();
    }

    int Listen() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        return fd;
    }
};

SessionWorld& world() {
    static SessionWorld* w = new SessionWorld(); // never destroyed: the stand-in serves to the end
    return *w;
}

// One session on the next connection, as a client handler process runs it.
void serve_one(int listener) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    vrex_exit(); // a fresh engine state, as each handler process has
    vrex_init();
    { Client session(fd, "127.0.0.1", "fuzz", 1); }
    // What the handler process's end would release: a session that ended without a disconnect
    // leaves its databases, statements and transactions open. Kept, each login's database would
    // stay open on the stand-in's one connection until the stand-in refused the next open (its
    // limit per connection) and an input's set-up login failed; and every input would leave
    // memory behind, which libFuzzer answers by running it again under a leak check.
    vrex_close_db();
    close(fd);
}

void send_raw(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Reads until the session closes the connection.
void drain(int fd) {
    shutdown(fd, SHUT_WR);
    uint8_t buffer[4096];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

int raw_connection(const std::string& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1))));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// The requests of the input after the handshake (and login).
void send_requests(wire::Session& session, const uint8_t* p, size_t n) {
    for (int i = 0; i < kMaxRequests && n >= 3; ++i) {
        const uint8_t message = p[0];
        size_t length = static_cast<size_t>(p[1]) | static_cast<size_t>(p[2]) << 8;
        p += 3;
        n -= 3;
        if (length > n)
            length = n;
        if ((message & 0x80) != 0)
            send_raw(session.socket(), p, length);
        else if (!session.send_request(message, std::vector<uint8_t>(p, p + length)))
            return;
        p += length;
        n -= length;
    }
}

// The set-up login of an input was refused: says why on standard error (the refusal's status and
// text as the server sent them), since the input alone does not bring it back.
void report_refused_login(wire::Session& session, int rc, int attempt) {
    wire::Diagnostic d;
    if (rc == wire::RC_ERROR && session.error(0, &d) == wire::RC_SUCCESS)
        std::fprintf(
            stderr,
            "session fuzz: the set-up login was refused (attempt %d of %d): return code %d, [%s] (%d) %s\n",
            attempt, kSetupAttempts, rc, d.state.c_str(), d.native, d.text.c_str());
    else
        std::fprintf(stderr, "session fuzz: the set-up login failed (attempt %d of %d): return code %d: %s\n",
                     attempt, kSetupAttempts, rc,
                     session.error().empty() ? "no diagnostic" : session.error().c_str());
}

// The driver's end of one session: its sending side closed, the replies read to the end, and the
// session's server side finished.
void end_session(wire::Session& session, std::thread& server) {
    if (session.socket() >= 0)
        drain(session.socket());
    session.close();
    server.join();
}

// One try at the set-up of an input: its session's server side started, the handshake, and the
// login when asked. Null with the session ended when a step failed (said on standard error).
std::unique_ptr<wire::Session> try_set_up(SessionWorld& w, const wire::HandshakeItems& items, bool login,
                                          int attempt, std::thread& server) {
    server = std::thread(serve_one, w.listener);
    auto session = std::make_unique<wire::Session>();
    bool ready = session->open(w.address, items);
    if (!ready)
        std::fprintf(stderr, "session fuzz: the set-up handshake failed (attempt %d of %d): %s\n", attempt,
                     kSetupAttempts, session->error().c_str());
    if (ready && login) {
        const int rc = session->connect(items.dsn, "fuzz", "pw");
        ready = rc == wire::RC_SUCCESS;
        if (!ready)
            report_refused_login(*session, rc, attempt);
    }
    if (ready)
        return session;
    end_session(*session, server);
    return nullptr;
}

// The set-up of an input, tried again on a fresh connection when a step failed: the input has
// not been sent yet, so only the entry's own world (the stand-in busy or late on a loaded
// machine) can refuse it, and that must not stop a run. Null when every try failed.
std::unique_ptr<wire::Session> set_up(SessionWorld& w, const wire::HandshakeItems& items, bool login,
                                      std::thread& server) {
    for (int attempt = 1; attempt <= kSetupAttempts; ++attempt)
        if (std::unique_ptr<wire::Session> session = try_set_up(w, items, login, attempt, server))
            return session;
    return nullptr;
}

} // namespace

int fuzz_vrexodbcd_session(const uint8_t* data, size_t size) {
    SessionWorld& w = world();
    FUZZ_CHECK(w.listener >= 0); // the set-up failed
    if (size == 0)
        return 0;
    // Set again for each input: a test program's other fixtures may have changed them.
    Vrex::SetConfig(w.config.get());
    child_set_key_area(w.key_area.data());
    const int road = data[0] & 3;
    const bool secure = (data[0] & 4) != 0;
    std::thread server;
    if (road == 0 || road == 3) {
        server = std::thread(serve_one, w.listener);
        int fd = raw_connection(w.address);
        if (fd >= 0) {
            send_raw(fd, data + 1, size - 1);
            drain(fd);
            close(fd);
        }
        server.join();
        return 0;
    }
    wire::HandshakeItems items;
    items.dsn = secure ? "Secret" : "Plain";
    items.process_name = "fuzz";
    std::unique_ptr<wire::Session> session = set_up(w, items, road == 2, server);
    FUZZ_CHECK(session != nullptr); // the handshake or login failed on every try
    const bool was_secure = session->secure();
    send_requests(*session, data + 1, size - 1);
    end_session(*session, server);
    FUZZ_CHECK(was_secure == secure);
    return 0;
}
