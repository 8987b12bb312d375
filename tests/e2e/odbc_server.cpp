// vrexodbcd as a test's process (see odbc_server.h).
#include "e2e/odbc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vrex_test {

namespace {

// The trailing slash lets callers append a relative path directly; VREX_SOURCE_DIR has to be a
// string literal for the two to join.
const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/";

// Each search starts again at the beginning, so db must not contain the marker itself, or the loop
// would never end. Text without the marker comes back unchanged.
std::string with_db(const std::string& text, const std::string& db) {
    std::string out = text;
    for (std::size_t at; (at = out.find("@DB@")) != std::string::npos;)
        out.replace(at, 4, db);
    return out;
}

} // namespace

bool start_shop_database(ZvdbsrvProcess& database, const std::vector<std::string>& more_settings) {
    // Capabilities: 0x2 transactions, 0x8 logons, 0x10 scans, 0x4000 full-text words.
    std::vector<std::string> settings = {"--root", kFixtures + "e2e", "--capabilities",
                                         "0x401a", "--users",         kFixtures + "server/db.users"};
    settings.insert(settings.end(), more_settings.begin(), more_settings.end());
    return database.start(ZVDBSRV_PATH, settings);
}

bool OdbcServer::start(const std::string& config, const std::vector<std::string>& args,
                       const std::string& more_dsn, const std::vector<std::string>& database_settings) {
    // A key given twice stops the start: lines with their own LogFlags replace the fixture's.
    std::string base = base_config();
    // The key counts only at the start of a line: "LoginDelay = 5\nLogFlags = D1\n" matches, a
    // mention in mid-line does not. The erase cuts to the end of base, so LogFlags must stay the
    // last line of base_config, spelled exactly as searched for here.
    if (config.rfind("LogFlags", 0) == 0 || config.find("\nLogFlags") != std::string::npos)
        base.erase(base.find("LogFlags = D3\n"));
    return start_files(base + config, fixture_dsn() + more_dsn, fixture_users(), args, database_settings);
}

// The [config] section is left open at the end, so the lines start() appends become settings of
// it.
std::string OdbcServer::base_config() const {
    return "[config]\nService = 0/4\nHttpService = 0/4\nNoDns = 1\nLogFile = " + dir_.file("server.log") +
           "\nLogFlags = D3\n";
}

std::string OdbcServer::fixture_dsn() {
    return read_file(kFixtures + "e2e/odbc.dsn");
}

std::string OdbcServer::fixture_users() {
    return read_file(kFixtures + "e2e/odbc.user");
}

// The database goes first because its address, known once it runs, is written into the data
// sources. If it does not start, the server is never launched.
bool OdbcServer::start_files(const std::string& main, const std::string& dsn, const std::string& users,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& database_settings) {
    if (!start_shop_database(database_, database_settings))
        return false;
    VrexodbcdSetup setup;
    setup.binary = VREXODBCD_PATH;
    setup.config = main;
    setup.dsn = with_db(dsn, database_.address());
    setup.users = users;
    setup.args = args;
    setup.launcher = launcher_;
    // A failed handover is only reported on stderr; the start goes on.
    setup.before_start = [this] {
        if (!launcher_.empty() && !hand_over_to_nobody())
            std::fprintf(stderr, "the tree could not be handed over to nobody: %s\n", std::strerror(errno));
        // The test's own hook comes after the handover, so owners and modes it sets are not
        // overwritten.
        if (before_start_)
            before_start_();
    };
    return start_vrexodbcd(dir_, setup, server_, &port_, &http_port_);
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const char* const kSetpriv = "/usr/bin/setpriv";

} // namespace

// Returns an empty string on success, otherwise the reason why the server cannot run as nobody.
// Call it before the start, since start_files copies launcher_ into the setup.
std::string OdbcServer::run_unprivileged() {
    if (geteuid() != 0)
        return "the test does not run as root";
    if (access(kSetpriv, X_OK) != 0)
        return std::string(kSetpriv) + " is missing";
    // Every folder above the tree must let nobody through.
    for (std::filesystem::path at = std::filesystem::path(dir_.path()).parent_path(); !at.empty();
         at = at.parent_path()) {
        struct stat st;
        // Passing through a folder needs its search bit only, not read permission. The tree's own
        // folder is left out of the walk because hand_over_to_nobody opens it.
        if (stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return "the folder " + at.string() + " is closed to other users";
        // The parent of "/" is "/" again, so an absolute path would loop forever without this
        // break.
        if (at == at.root_path())
            break;
    }
    // Without --clear-groups the server would keep root's supplementary groups and could still
    // open files meant to be closed to it. The final "--" keeps setpriv from taking the server's
    // options as its own.
    launcher_ = {kSetpriv, "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNogroup),
                 "--clear-groups", "--"};
    return "";
}

// Needs root and files already written. The chain stops at the first failure, which leaves errno
// for the caller's message.
bool OdbcServer::hand_over_to_nobody() const {
    // The tree is nobody's (its log and port file are written there); etc and the files in it are
    // root's, readable by nobody's group only.
    bool done =
        chown(dir_.path().c_str(), kNobody, kNogroup) == 0 && chmod(dir_.path().c_str(), 0755) == 0 &&
        chmod(dir_.file("lib").c_str(), 0755) == 0 && chmod(dir_.file("registry").c_str(), 0644) == 0 &&
        chown(dir_.file("etc").c_str(), 0, kNogroup) == 0 && chmod(dir_.file("etc").c_str(), 0750) == 0;
    for (const char* name : {"etc/odbc.cfg", "etc/odbc.dsn", "etc/odbc.user", "etc/odbc.pswd"})
        done = done && chown(dir_.file(name).c_str(), 0, kNogroup) == 0 &&
               chmod(dir_.file(name).c_str(), 0640) == 0;
    return done;
}

// Mode 0600 also takes away the group read permission that hand_over_to_nobody gives the files in
// etc.
void OdbcServer::rewrite(const std::string& name, const std::string& text) const {
    chmod(dir_.write(name, text).c_str(), 0600);
}

// Pids come in the order of their log lines, so the last is the handler logged last. Handlers that
// have ended stay in the list.
std::vector<pid_t> OdbcServer::handlers() const {
    std::vector<pid_t> pids;
    std::istringstream in(log());
    const std::string mark = "Client handler process id = ";
    for (std::string line; std::getline(in, line);)
        if (size_t at = line.find(mark); at != std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stol(line.substr(at + mark.size()))));
    return pids;
}

// n counts from 0 over matching lines only, as seen grows only after a match. The numbers are
// hexadecimal: "socket:1f" gives 31. When false is returned the outputs are untouched.
bool OdbcServer::handler_descriptors(size_t n, int* parent, int* socket, int* segment) const {
    std::istringstream in(log());
    static const std::regex command(
        R"(command=vrexodbcd -pph:([0-9a-f]+) .*socket:([0-9a-f]+) shm:([0-9a-f]+) id:)");
    size_t seen = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, command) && seen++ == n) {
            *parent = std::stoi(m[1], nullptr, 16);
            *socket = std::stoi(m[2], nullptr, 16);
            *segment = std::stoi(m[3], nullptr, 16);
            return true;
        }
    }
    return false;
}

// Returns the raw answer, status line and headers included, or an empty string if the connection
// fails. Reading goes on until the server closes, so a time-out yields whatever had arrived.
std::string OdbcServer::http_get(const std::string& path) const {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(http_port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // A listener that never answers fails the test instead of hanging it.
    timeval guard = {20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into a failed send; SIGPIPE would
        // end the whole test program.
        if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(s);
    return answer;
}

int connect_from(const char* local, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, local, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Linux lists children under the thread that forked them, so every thread's list is read. Only
// direct children appear, and a process already gone gives an empty result.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;)
            pids.push_back(child);
    }
    return pids;
}

// True only if the connection is accepted and then closed without a byte. A failed connect, a
// reset, received data or 20 seconds of silence all give false.
bool refused_from(const char* local, int port) {
    int s = connect_from(local, port);
    if (s < 0)
        return false;
    timeval bound{20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char byte;
    const bool closed = recv(s, &byte, 1, 0) == 0;
    ::close(s);
    return closed;
}

// A pidfd becomes readable when its process ends, which also works for handlers, which are not
// children of the test and so cannot be waited for with waitpid.
bool wait_process_end(pid_t pid, int guard_ms) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH; // gone already
    pollfd p = {fd, POLLIN, 0};
    int n;
    // A signal restarts the wait with the full guard_ms; a result of 0 means the time ran out.
    while ((n = ::poll(&p, 1, guard_ms)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return n > 0;
}

} // namespace vrex_test
