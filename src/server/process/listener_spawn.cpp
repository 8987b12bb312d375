// Starting a client handler for each accepted ODBC connection, copying its output into the log
// (in whole lines: handler_output.h), and forgetting it when its process ends.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "platform/pidfd.h"
#include "platform/spawn.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/http/http_state.h"
#include "server/process/child_list.h"
#include "server/process/handler_limit.h"
#include "server/process/handler_output.h"
#include "server/process/listener.h"
#include "server/process/listener_config.h"
#include "server/process/listener_state.h"
#include "server/process/peer_group.h"
#include "server/process/rate_limited_log.h"
#include "server/process/wait_list.h"
#include "server/session/vrex_binding.h"

namespace {

constexpr size_t PIPE_CHUNK = 1024;

// A session served on the poll thread has no client-handler record; the stop line counts it here.
std::atomic<int> g_sessions_in_listener{0};

void trace_errno(const char* format, int err) {
    gdebug_printf(GDEBUG_PROCESS, 0, format, static_cast<unsigned>(err),
                  gdebug_syserr_text(static_cast<unsigned>(err)));
}

// A handler that cannot be started is most often the file limit, reached by a burst of
// connections: its lines are rate-limited as the listener's other refusals are.
void start_failed(const char* format, int err) {
    char line[256];
    std::snprintf(line, sizeof line, format, static_cast<unsigned>(err),
                  gdebug_syserr_text(static_cast<unsigned>(err)));
    listener_state().refusals.start_failed.Event(rate_limited_log_now_ms(), line);
}

std::string hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

struct WatchedPipe {
    std::shared_ptr<HandlerOutput> output; // null without a log
    int fd;
};

// Copies a client handler's output into the log in whole lines until the pipe ends.
void* pipe_watcher_thread(void* arg) {
    std::unique_ptr<WatchedPipe> pipe(static_cast<WatchedPipe*>(arg));
    if (pipe->output != nullptr) {
        char buffer[PIPE_CHUNK];
        for (;;) {
            ssize_t n = read(pipe->fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno == EPIPE))
                break;
            if (n < 0) {
                trace_errno("failure during pipe i/o, errno %u: %s", errno);
                break;
            }
            pipe->output->Take(buffer, static_cast<size_t>(n));
        }
        pipe->output->Finish();
    }
    close(pipe->fd);
    return nullptr;
}

// Starts the watcher of a pipe's read end, which it then owns; *output is what it writes through
// (null without a log), to be told the handler's process number. 0, or an errno value (the caller
// still owns the descriptor).
int start_pipe_watcher(FILE* log, int fd, std::shared_ptr<HandlerOutput>* output) {
    if (log != nullptr)
        *output = std::make_shared<HandlerOutput>(log);
    auto* watched = new WatchedPipe{*output, fd};
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&thread, &attr, pipe_watcher_thread, watched);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        delete watched;
    return rc;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Ends a started handler whose watch could not be set up, and reaps it.
void terminate_handler(int pidfd) {
    if (syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0)
        trace_errno("Unable to register client handler: TerminateProcess() failed, errno %u: %s", errno);
    platform_pidfd_wait(pidfd, -1);
    platform_pidfd_reap(pidfd, nullptr);
    close(pidfd);
}

// Starts the process for an accepted socket; the record is in the list before it runs.
void start_handler(int socket, const std::string& group, FILE* log, const std::vector<std::string>& command,
                   const std::vector<std::string>& options, const CfgSnapshot& files) {
    ListenerState& state = listener_state();
    int parent = platform_pidfd_open(getpid());
    if (parent < 0) {
        start_failed("Unable to duplicate parent process handle, errno %u: %s", errno);
        return;
    }
    uint32_t id = next_child_id();
    SpawnRequest request;
    request.args = command;
    request.args.push_back("-pph:" + hex(static_cast<unsigned>(parent)));
    request.args.insert(request.args.end(), options.begin(), options.end());
    // The configuration files as the listener read and checked them.
    request.args.push_back("-S");
    request.args.push_back(hex(static_cast<unsigned>(files.manifest_fd())));
    request.args.push_back("socket:" + hex(static_cast<unsigned>(socket)));
    request.args.push_back("shm:" + hex(static_cast<unsigned>(state.segment.fd)));
    request.args.push_back("id:" + hex(id));
    gdebug_printf(GDEBUG_PROCESS, 3, "command=%s", joined(request.args).c_str());

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        start_failed("Unable to create pipe, errno %u: %s", errno);
        close(parent);
        return;
    }
    std::shared_ptr<HandlerOutput> copied;
    int rc = start_pipe_watcher(log, output[0], &copied);
    if (rc != 0) {
        start_failed("Unable to create watching thread, errno %u: %s", rc);
        close(output[0]);
        close(output[1]);
        close(parent);
        return;
    }
    Config* config = Vrex::GetConfig();
    request.workdir = config != nullptr ? config->config_dir() : "";
    request.std_fds[1] = request.std_fds[2] = output[1];
    request.keep_fds = {socket, state.segment.fd, parent, state.parent_event, state.child_event};
    // Signals that never end a handler: a hangup it takes on its main wait, the signals the server
    // does not use it ignores. They stay blocked from the start on, so that one sent to every
    // process of the server (killall, systemctl kill) before the handler is ready for it waits
    // until then instead of ending the handler.
    request.blocked_signals = {SIGHUP, SIGUSR1, SIGUSR2};
    for (int fd : files.descriptors())
        request.keep_fds.push_back(fd);

    insert_child(-1, 0, id, group);
    pid_t pid = -1;
    bool started = platform_spawn_self(request, &pid) == 0;
    int spawn_errno = errno;
    close(output[1]);
    close(parent);
    int pidfd = started ? platform_pidfd_open(pid) : -1;
    // The failing step's own errno, before the clean-up's calls replace it.
    const int start_errno = started ? errno : spawn_errno;
    if (pidfd < 0) {
        // A process we cannot watch is one we cannot forget: it is ended at once.
        if (started)
            kill(pid, SIGKILL);
        remove_child(-1);
        start_failed("Unable to start client handler, errno %u: %s", start_errno);
        return;
    }
    if (copied != nullptr)
        copied->set_process_id(pid);
    lock_child_list();
    if (ChildRecord* child = find_child(id)) {
        child->process_handle = pidfd;
        child->process_id = pid;
    }
    unlock_child_list();
    gdebug_printf(GDEBUG_PROCESS, 2, "Client handler process id = %d (handle %d)", static_cast<int>(pid),
                  pidfd);
    if (WatchChildProcess(pidfd, child_exit_callback) != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Failed to register client handler process (handle %d)", pidfd);
        remove_child(pidfd);
        terminate_handler(pidfd);
    }
}

} // namespace

uint32_t next_child_id() {
    uint32_t& id = listener_state().last_child_id;
    id = id >= 0xFFFFFFFEu ? 1 : id + 1;
    return id;
}

void spawn_client_handler(int listen_socket, int foreground, FILE* log,
                          const std::vector<std::string>& command, const std::vector<std::string>& options) {
    gdebug_printf(GDEBUG_PROCESS, 2, "Spawning client handler process");
    RefusalLogs& refusals = listener_state().refusals;
    int socket = net_accept(listen_socket);
    if (socket < 0) {
        refusals.accept_failed.Event(rate_limited_log_now_ms(),
                                     "accept failed - ignoring connection request");
        return;
    }
    const ListenerLimits limits = listener_limits();
    const std::string address = numeric_peer_address(socket);
    const std::string group = peer_group(address);
    AdmissionCounts counts;
    counts.limit = handler_limit(limits.max_clients);
    counts.peer_limit = peer_login_limit(limits.max_logins_per_peer, counts.limit);
    child_counts(group, &counts.running, &counts.peer_pending);
    if (!handler_admitted(refusals, rate_limited_log_now_ms(), address, group, counts)) {
        net_disconnect(socket);
        return;
    }
    const CfgSnapshot* files = listener_config_for_connection();
    if (files == nullptr) {
        net_disconnect(socket);
        return;
    }
    if (foreground >= 2) {
        ++g_sessions_in_listener;
        // The session reads the configuration's data-source file as the status pages do.
        std::lock_guard<std::mutex> pages(http_page_lock());
        handle_connection(socket); // closes the socket
        --g_sessions_in_listener;
        return;
    }
    start_handler(socket, group, log, command, options, *files);
    net_disconnect(socket);
}

int sessions_in_listener() {
    return g_sessions_in_listener.load();
}

void child_exit_callback(int pidfd, const PlatformExit* exit) {
    int pid = 0;
    std::string peer, user;
    if (exit != nullptr && (exit->signaled || exit->code != 0) && child_identity(pidfd, &pid, &peer, &user)) {
        const std::string who = "Client handler " + std::to_string(pid) + " for " +
                                (peer.empty() ? "unknown peer" : peer) +
                                (user.empty() ? " (not logged in)" : " (user " + user + ")");
        if (exit->signaled)
            gdebug_printf(GDEBUG_PROCESS, 0, "%s ended by signal %d (%s)", who.c_str(), exit->code,
                          strsignal(exit->code));
        else
            listener_state().refusals.handler_failed.Event(
                rate_limited_log_now_ms(), who + " ended with exit code " + std::to_string(exit->code));
    }
    remove_child(pidfd);
}
