// slapd for LDAP login tests.
#include "support/slapd_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace vrex_test {

namespace {

// Runs a private slapd for a test: start() writes a configuration and an LDIF file, lets slapadd
// load the database offline, picks a port and launches slapd with its output on a pipe. It reads
// that pipe until the line that shows the event loop at work, then hands the read end to the
// drain_ thread. stop() ends these in turn, and both the destructor and the failure paths after
// the launch call it.
constexpr const char* kSlapadd = "/usr/sbin/slapadd";
constexpr int kGuardMs = 20000;

// Runs program with args, its output into fd (or /dev/null when -1); returns the child's pid.
pid_t spawn(const std::vector<std::string>& argv, int out_fd) {
    pid_t pid = fork();
    // The parent leaves here with the child's pid, or -1 when fork fails; the rest runs only in
    // the child.
    if (pid != 0)
        return pid;
    int fd = out_fd >= 0 ? out_fd : open("/dev/null", O_WRONLY);
    // dup2 clears close-on-exec on the copies, so descriptors 1 and 2 survive execv while the
    // pipe's own ends do not.
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 makes the failure show in the wait status.
    _exit(127);
}

} // namespace

int free_loopback_port() {
    // Binding with port 0 lets the system choose a free port. The socket is closed before
    // returning, so the number is not reserved for the caller.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool SlapdProcess::available() {
    return access(kBinary, X_OK) == 0 && access(kSlapadd, X_OK) == 0;
}

bool SlapdProcess::start(const std::string& ldif) {
    std::string db = dir_.file("db");
    if (mkdir(db.c_str(), 0700) != 0) {
        error_ = "cannot make " + db;
        return false;
    }
    std::string conf = dir_.write("slapd.conf", "include /etc/ldap/schema/core.schema\n"
                                                "include /etc/ldap/schema/cosine.schema\n"
                                                "include /etc/ldap/schema/inetorgperson.schema\n"
                                                "modulepath /usr/lib/ldap\n"
                                                "moduleload back_mdb\n"
                                                "pidfile " +
                                                    dir_.file("slapd.pid") +
                                                    "\n"
                                                    "database mdb\n"
                                                    "maxsize 10485760\n"
                                                    "suffix \"dc=test\"\n"
                                                    "rootdn \"cn=admin,dc=test\"\n"
                                                    "directory " +
                                                    db + "\n");
    std::string data =
        dir_.write("data.ldif", "dn: dc=test\nobjectClass: dcObject\nobjectClass: organization\n"
                                "o: test\ndc: test\n\n" +
                                    ldif);
    int log = open(dir_.file("slapadd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t add = spawn({kSlapadd, "-q", "-f", conf, "-l", data}, log);
    if (log >= 0)
        close(log);
    int status = 0;
    // The database must be complete before slapd opens it, so this waits for slapadd and accepts
    // only a normal exit with status 0.
    if (add < 0 || waitpid(add, &status, 0) != add || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = "slapadd failed: " + read_file(dir_.file("slapadd.log"));
        return false;
    }
    port_ = free_loopback_port();
    int fds[2];
    if (port_ == 0 || pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no port or pipe";
        return false;
    }
    // Debug level 8 (connections) reports the event loop once every listener listens; the
    // foreground run keeps the pid ours.
    pid_ = spawn({kBinary, "-f", conf, "-h", uri() + "/", "-d", "8"}, fds[1]);
    // With the parent's write end closed, read() returns 0 once slapd is gone; otherwise the loop
    // below and the drain thread would not see the end.
    close(fds[1]);
    out_fd_ = fds[0];
    std::string out;
    char buf[512];
    // The text is gathered in out because the marker may be split between two reads.
    while (out.find("daemon: epoll: listen=") == std::string::npos) {
        pollfd p{out_fd_, POLLIN, 0};
        if (poll(&p, 1, kGuardMs) <= 0) {
            error_ = "slapd did not start in time: " + out;
            stop();
            return false;
        }
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n <= 0) {
            error_ = "slapd ended: " + out;
            stop();
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    // Every connection adds lines: they are read away so slapd never blocks on a full pipe.
    drain_ = std::thread([fd = out_fd_] {
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
    });
    return true;
}

// Slapd is ended and reaped first, which closes the pipe and lets the drain thread finish; only
// then is the descriptor it reads closed. The reset fields make a second call do nothing.
void SlapdProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (drain_.joinable())
        drain_.join(); // the pipe ends with slapd
    if (out_fd_ >= 0)
        close(out_fd_);
    out_fd_ = -1;
}

} // namespace vrex_test
