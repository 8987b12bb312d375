// session_host: a test program that serves driver sessions the way the server's client handlers
// do, without the listener: it reads a configuration (-c), makes a key pair in a key area of
// shared memory when the crypto layer loads, listens on a free loopback port that it writes to
// the port file, and runs each accepted connection's session (Client::Client) in a forked process
// of its own, so every session starts with a fresh engine. SIGTERM stops it. SIGUSR1 renews its
// key pair and then writes the file "renewed-<generation>" beside the port file, so a test can
// wait for it. On SIGTERM it waits for the running sessions to end. Each session's end is logged as "session
// <pid> ended: exit <code>" or "session <pid> ended: signal <n>" (D1).
//
// usage: session_host -c config --port-file F [--log file] [--trace flags] [--no-crypto]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/process/child_link.h"
#include "server/process/key_area.h"
#include "server/process/panic.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(sig);
    (void)!write(g_signal_pipe[1], &byte, 1);
    errno = saved;
}

struct Options {
    const char* config = nullptr;
    const char* port_file = nullptr;
    const char* log = nullptr;
    const char* trace = "*0";
    bool crypto = true;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "-c" && has_value)
            o.config = argv[++i];
        else if (a == "--port-file" && has_value)
            o.port_file = argv[++i];
        else if (a == "--log" && has_value)
            o.log = argv[++i];
        else if (a == "--trace" && has_value)
            o.trace = argv[++i];
        else if (a == "--no-crypto")
            o.crypto = false;
        else
            return false;
    }
    return o.config != nullptr && o.port_file != nullptr;
}

// Writes text to path through a temporary name, so a reader never sees a partial file.
bool write_file(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr)
        return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string sibling(const char* port_file, const std::string& name) {
    std::string dir = port_file;
    size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + name;
}

// The key area in memory that forked sessions share with this process.
class SharedKeys {
  public:
    bool Make(int bits) {
        EncBlobPtr priv, pub;
        if (vrex_enc__rsa_genkey(bits, &priv, &pub) != 0)
            return false;
        size_ = key_area_size(priv->length(), pub->length());
        void* area = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return false;
        area_ = area;
        if (key_area_create(area_, size_, *priv, *pub) != 0)
            return false;
        child_set_key_area(area_);
        bits_ = bits;
        return true;
    }
    // A new pair of the same size: the new generation, or 0.
    uint32_t Renew() {
        EncBlobPtr priv, pub;
        if (area_ == nullptr || vrex_enc__rsa_genkey(bits_, &priv, &pub) != 0 ||
            key_area_renew(area_, *priv, *pub) != 0)
            return 0;
        return key_area_generation(area_);
    }
    ~SharedKeys() {
        if (area_ != nullptr)
            munmap(area_, size_);
    }

  private:
    void* area_ = nullptr;
    size_t size_ = 0;
    int bits_ = 0;
};

// One session in this (forked) process; the exit code tells how it ended.
[[noreturn]] void serve(int sock) {
    char addr[80];
    uint16_t port = 0;
    if (net_peer_addr(sock, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &port, addr, sizeof addr) == nullptr)
        std::exit(1);
    int result;
    {
        Client session(sock, addr, addr, port);
        result = session.Result();
    }
    net_disconnect(sock);
    std::fflush(nullptr);
    std::exit(result == 0 ? 0 : 1);
}

// Logs each session process that ended; wait: every one, waiting for those still running (their
// drivers end them by closing).
void reap_sessions(bool wait) {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, wait ? 0 : WNOHANG)) > 0;) {
        if (WIFEXITED(status))
            gdebug_printf(GDEBUG_PROCESS, 1, "session %d ended: exit %d", static_cast<int>(pid),
                          WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            gdebug_printf(GDEBUG_PROCESS, 1, "session %d ended: signal %d", static_cast<int>(pid),
                          WTERMSIG(status));
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: session_host -c config --port-file F [--log file] [--trace flags] [--no-crypto]\n");
        return 2;
    }
    FILE* log = options.log != nullptr ? std::fopen(options.log, "a") : stderr;
    if (log == nullptr)
        return 1;
    setvbuf(log, nullptr, _IOLBF, 0);
    gdebug_set_output_ex(log, 1);
    gdebug_set_flags_ex(options.trace, 0);
    std::set_new_handler(srv_new_handler);
    if (net_startup() != 0)
        return 1;

    Config cfg;
    if (cfg.Setup(options.config) != 0) {
        std::fprintf(stderr, "session_host: invalid configuration %s\n", options.config);
        return 1;
    }
    Vrex::SetConfig(&cfg);

    SharedKeys keys;
    if (options.crypto && vrex_enc__init(nullptr) == 0 && !keys.Make(cfg.rsa_exchange_key_size())) {
        std::fprintf(stderr, "session_host: no key pair\n");
        return 1;
    }

    int listener = net_setup_listen("127.0.0.1", "0", NET_LISTEN_IPV4);
    uint16_t port = 0;
    if (listener < 0 || net_local_addr(listener, NET_ADDR_NUMERICHOST, &port, nullptr, 0) == nullptr)
        return 1;
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    for (int sig : {SIGTERM, SIGUSR1, SIGCHLD})
        sigaction(sig, &sa, nullptr);
    if (!write_file(options.port_file, std::to_string(port) + "\n"))
        return 1;

    for (bool running = true; running;) {
        struct pollfd fds[2] = {{listener, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            unsigned char sig;
            while (read(g_signal_pipe[0], &sig, 1) == 1) {
                if (sig == SIGTERM)
                    running = false;
                else if (sig == SIGCHLD)
                    reap_sessions(false);
                else if (sig == SIGUSR1) {
                    uint32_t generation = keys.Renew();
                    write_file(sibling(options.port_file, "renewed-" + std::to_string(generation)), "");
                }
            }
        }
        if (running && (fds[0].revents & POLLIN)) {
            int sock = net_accept(listener);
            if (sock < 0)
                continue;
            pid_t pid = fork();
            if (pid == 0) {
                for (int sig : {SIGTERM, SIGUSR1, SIGCHLD})
                    signal(sig, SIG_DFL);
                close(g_signal_pipe[0]);
                close(g_signal_pipe[1]);
                net_disconnect(listener);
                serve(sock);
            }
            net_disconnect(sock);
        }
    }
    net_disconnect(listener);
    reap_sessions(true);
    Vrex::SetConfig(nullptr);
    vrex_enc__cleanup();
    net_cleanup(1);
    return 0;
}
