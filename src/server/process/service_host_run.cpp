// The roles of the service host: service run, console run and client-handler run, each with its
// done event, its thread and its main wait (see service_host.h).
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "platform/ipc.h"
#include "platform/service_unit.h"
#include "platform/threads.h"
#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/process/listener.h"
#include "server/process/listener_config.h"
#include "server/process/panic.h"
#include "server/process/server_main.h"
#include "server/process/service_events.h"
#include "server/process/service_host.h"
#include "server/process/start_report.h"
#include "server/process/wait_list.h"

namespace {

// Service states, with the numbers of the service control manager.
enum ServiceState {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4
};
// Controls the service manager's signals stand for.
constexpr int SERVICE_CONTROL_STOP = 1;

// The done event lives until the process ends: threads that may still signal it (a role thread
// finishing, the signal thread) run until then, and its number must never name another file.
int g_done_event = -1;
int g_last_error = 0;
bool g_service_run = false;

// The role's arguments, kept for its thread, and the thread (a listener's is joined on a stop).
struct RoleThread {
    std::vector<std::string> args;
    std::vector<char*> argv;
    int console = 0;
    bool child = false;
    pthread_t thread{};
    bool running = false; // started and not joined
};
RoleThread g_role;

// How long a stop waits for the listener's role thread to leave run_listener: it leaves at once
// from its poll, but a round may be busy (an edit waited for to stand still, a session served on
// the thread from foreground level 2).
constexpr int64_t ROLE_STOP_WAIT_MS = 5000;

void done_hook(int /*code*/) {
    SignalServiceDone();
}

void fatal(const char* what) {
    gdebug_printf(GDEBUG_PROCESS, 0, "%s fatal error: %s, %d: %s", ServiceName(), what, g_last_error,
                  gdebug_syserr_text(static_cast<unsigned>(g_last_error)));
}

// Reports a state to the service manager; 1, or 0 (traced, the done event signalled).
int ReportStatusToSCMgr(int state, int exit_code, int check_point, int wait_hint) {
    if (!g_service_run)
        return 1;
    char text[640];
    switch (state) {
    case SERVICE_START_PENDING:
        std::snprintf(text, sizeof text, "STATUS=starting (%d)\nEXTEND_TIMEOUT_USEC=%lld", check_point,
                      static_cast<long long>(wait_hint) * 1000);
        break;
    case SERVICE_RUNNING:
        std::snprintf(text, sizeof text, "READY=1\nSTATUS=running");
        break;
    case SERVICE_STOP_PENDING:
        std::snprintf(text, sizeof text, "STOPPING=1\nSTATUS=stopping");
        break;
    default:
        // A start that never listened says why it stopped.
        if (!start_report_listened() && exit_code != 0)
            std::snprintf(text, sizeof text, "STATUS=stopped: not started: %s\nERRNO=%d",
                          start_report_summary().c_str(), exit_code);
        else
            std::snprintf(text, sizeof text, "STATUS=stopped\nERRNO=%d", exit_code);
        break;
    }
    if (platform_notify(text) < 0) {
        g_last_error = errno;
        fatal("reporting service status failed on SetServiceStatus()");
        SignalServiceDone();
        return 0;
    }
    return 1;
}

void ServiceCtrlHandler(int control) {
    if (control == SERVICE_CONTROL_STOP) {
        ReportStatusToSCMgr(SERVICE_STOP_PENDING, 0, 1, 3000);
        SignalServiceDone();
    } else {
        ReportStatusToSCMgr(SERVICE_RUNNING, 0, 0, 0);
    }
}

void ServiceFatal(const char* what) {
    fatal(what);
    SignalServiceDone();
}

// The stop signal taken (0 while none), for the stop line after the main wait.
std::atomic<int> g_stop_signal{0};

// SIGTERM and SIGINT are blocked in every thread and taken here: a stop request. SIGHUP too, so
// that it never ends the server: the log file is opened afresh (rotation) and the server keeps
// serving. SIGUSR1 and SIGUSR2, which the server does not use, are logged and change nothing.
void* signal_thread(void* arg) {
    auto* set = static_cast<sigset_t*>(arg);
    for (;;) {
        int sig = 0;
        if (sigwait(set, &sig) != 0)
            continue;
        if (sig == SIGHUP) {
            log_hangup(srv_reopen_log());
            // A session served in this process, and those of the client handlers, may write a
            // data source's own log.
            cfg_reopen_switched_log();
            forward_hangup_to_handlers();
            listener_config_request_reload();
            continue;
        }
        if (sig == SIGUSR1 || sig == SIGUSR2) {
            log_unused_signal(sig);
            continue;
        }
        g_stop_signal = sig;
        if (g_service_run)
            ServiceCtrlHandler(SERVICE_CONTROL_STOP);
        else
            SignalServiceDone();
    }
    return nullptr;
}

// After the main wait: a stop that a signal asked for is logged while the client handlers it
// ends are still counted (closing the wait lists forgets them).
void log_stop_if_requested() {
    if (int sig = g_stop_signal.load())
        log_stop_request(sig);
}

// Blocks the signals of set in this thread and every thread it starts from now on, and takes them
// on a thread of their own running body.
int start_signal_thread_of(sigset_t* set, void* (*body)(void*)) {
    if (pthread_sigmask(SIG_BLOCK, set, nullptr) != 0)
        return -1;
    pthread_t thread;
    if (platform_thread_start_here(&thread, body, set) != 0)
        return -1;
    pthread_detach(thread);
    return 0;
}

// Sets up the stop signals before any other thread starts, so that every thread inherits the mask.
int start_signal_thread() {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    return start_signal_thread_of(&set, signal_thread);
}

// A client handler's hangup, which the listener passes on from its own, as a descriptor that its
// main thread waits on: blocked in this thread and so in every thread started from now on (the
// listener starts the handler with it blocked already, so one sent meanwhile is pending and is
// read here). -1 when it cannot be made; it stays blocked then, and the caller ignores it.
int handler_hangup_descriptor() {
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &hangup, nullptr) != 0)
        return -1;
    return signalfd(-1, &hangup, SFD_NONBLOCK | SFD_CLOEXEC);
}

// The service run's arguments: given ones replace the saved command line, none load it; a single
// "--" deletes it and runs without arguments.
void ServerThread(std::vector<std::string>* args) {
    if (args->size() > 1) {
        std::vector<const char*> argv;
        for (const std::string& a : *args)
            argv.push_back(a.c_str());
        SaveCommandLine(ServiceName(), static_cast<int>(argv.size()), argv.data());
        if (args->size() == 2 && (*args)[1] == "--")
            args->resize(1);
    } else {
        LoadCommandLine(ServiceName(), args);
    }
}

void* role_thread(void* /*arg*/) {
    // Started beside the main thread, which then only waits. A listener's work may run anywhere
    // at once; a client handler's session keeps to this CPU until its client has logged in (the
    // session releases it then), so that the short start of a connection, which maps and unmaps
    // memory as it goes, interrupts no other CPU.
    if (!g_role.child)
        platform_thread_unpin();
    int argc = static_cast<int>(g_role.args.size());
    int code = g_role.child ? child_main(argc, g_role.argv.data())
                            : server_main(argc, g_role.argv.data(), g_role.console);
    // The code stored and the done event signalled, the thread ends by returning.
    EndServerThread(code);
    return nullptr;
}

// Starts the role's main (server_main, or child_main for a client handler) on its own thread.
int start_role_thread(std::vector<std::string> args, int console, bool child) {
    if (!child && console == 0)
        ServerThread(&args);
    g_role.args = std::move(args);
    g_role.argv.clear();
    for (std::string& a : g_role.args)
        g_role.argv.push_back(a.data());
    g_role.argv.push_back(nullptr);
    g_role.console = console;
    g_role.child = child;
    int rc = platform_thread_start_here(&g_role.thread, role_thread, nullptr);
    if (rc != 0) {
        g_last_error = rc;
        return -1;
    }
    // A client handler's role is never waited for: its process ends under it.
    if (child)
        pthread_detach(g_role.thread);
    else
        g_role.running = true;
    return 0;
}

// Stops the listener and waits for its role thread to end, at most ROLE_STOP_WAIT_MS: true when
// it has (or never ran), so that what it uses may be released; false leaves it all alone, the
// process ending anyway.
bool stop_role_thread() {
    if (!g_role.running)
        return true;
    listener_request_stop();
    timespec until = {};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ROLE_STOP_WAIT_MS / 1000;
    const int rc = pthread_timedjoin_np(g_role.thread, nullptr, &until);
    if (rc != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0,
                      "The server thread did not end within %d s of the stop: its resources are left to the "
                      "process's end",
                      static_cast<int>(ROLE_STOP_WAIT_MS / 1000));
        return false;
    }
    g_role.running = false;
    return true;
}

// After the main wait of a listener: the stop line, the listener's thread ended, then the wait
// lists and what the listener holds released (all left alone while that thread still runs).
void stop_listener() {
    log_stop_if_requested();
    if (!stop_role_thread())
        return;
    CloseWaitLists();
    listener_cleanup();
}

// The main thread, before any other starts: pinned to its CPU, since it only waits from then on
// (it and the threads started beside it by platform_thread_start_here are woken where the threads
// that wake them run), and the done event made, before any thread that may signal it starts (the
// signal thread, the role's thread): a stop taken from a thread's first moment on finds it, and
// the event's number is written before those threads exist and only read after. When the event
// cannot be made the last error keeps why, and make_main_list fails.
void prepare_main_thread() {
    platform_thread_pin_here();
    if (g_done_event < 0)
        g_done_event = platform_event_create();
    if (g_done_event < 0)
        g_last_error = errno;
}

// The main list holding the done event (made by prepare_main_thread) and the role's other descriptors; null
// (traced with event_text) on failure.
WaitList* make_main_list(const int* extra, int nextra, int capacity, const char* event_text) {
    WaitList* list = nullptr;
    if (g_done_event >= 0) {
        SetServerDoneHook(done_hook);
        std::vector<int> fds = {g_done_event};
        fds.insert(fds.end(), extra, extra + nextra);
        list = MakeMainWaitList(fds.data(), static_cast<int>(fds.size()), capacity);
    }
    if (list == nullptr) {
        if (g_done_event >= 0)
            g_last_error = errno;
        ServiceFatal(event_text);
    }
    return list;
}

// Waits on the main list until the done event or stop_fd fires (or the list is closed). A
// hangup on the hangup descriptor (a client handler's, -1 for none) meanwhile opens the data
// source's log the session writes afresh (rotation); nothing else changes.
void wait_main(WaitList* list, int stop_fd, int hangup = -1) {
    for (;;) {
        const int fd = WaitOnList(list, 0);
        if (fd < 0 || fd == g_done_event || fd == stop_fd)
            return;
        if (fd != hangup)
            continue;
        signalfd_siginfo info;
        while (read(hangup, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        cfg_reopen_switched_log();
        AddToMainWaitList(hangup);
    }
}

const char* const kNoDoneEvent = "setting up service failed on CreateEvent(hServDoneEvent)";

} // namespace

void SignalServiceDone() {
    if (g_done_event >= 0)
        platform_event_set(g_done_event);
}

int ServiceMain(std::vector<std::string> args) {
    g_service_run = true;
    // The service name: argument 0 without its folder and its last '.' suffix.
    std::string name = args[0];
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    SetServiceName(name.c_str());

    // Without the event the start fails below (make_main_list), after the manager has heard of it.
    prepare_main_thread();
    if (start_signal_thread() != 0) {
        g_last_error = errno;
        fatal("setting up service failed on RegisterServiceCtrlHandler()");
        return 1;
    }
    if (!ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 1, 3000)) {
        fatal("setting up service failed on ReportStatusToSCMgr(START_PENDING#1)");
        return 1;
    }
    WaitList* list = make_main_list(nullptr, 0, 1, kNoDoneEvent);
    bool ok = list != nullptr;
    if (ok && !ReportStatusToSCMgr(SERVICE_START_PENDING, 0, 2, 3000)) {
        ServiceFatal("setting up service failed on ReportStatusToSCMgr(START_PENDING#2)");
        ok = false;
    }
    if (ok) {
        gdebug_printf(GDEBUG_PROCESS, 1, "%s has been started.", ServiceName());
        // Ready is reported by the listener once it listens (ServiceListening).
        if (start_role_thread(std::move(args), 0, false) != 0) {
            ServiceFatal("setting up service failed on starting server thread");
            ok = false;
        }
    }
    if (ok)
        wait_main(list, -1);
    stop_listener();
    int code = ok ? ServerExitCode() : 1;
    if (code != 0 && !start_report_listened())
        start_report_print(gdebug_get_output() == stderr);
    ReportStatusToSCMgr(SERVICE_STOPPED, g_last_error != 0 ? g_last_error : code, 0, 0);
    gdebug_set_output_flags("*1", nullptr);
    gdebug_printf(GDEBUG_PROCESS, 1, "%s has been stopped.", ServiceName());
    return code;
}

void ServiceListening() {
    start_report_listening();
    if (g_service_run && !ReportStatusToSCMgr(SERVICE_RUNNING, 0, 0, 0))
        ServiceFatal("setting up service failed on ReportStatusToSCMgr(RUNNING)");
}

int RunConsole(std::vector<std::string> args) {
    // Without the event the run fails at make_main_list.
    prepare_main_thread();
    if (start_signal_thread() != 0) {
        g_last_error = errno;
        ServiceFatal("setting up service failed on starting server thread");
        return 1;
    }
    WaitList* list = make_main_list(nullptr, 0, 2, kNoDoneEvent);
    if (list == nullptr)
        return 1;
    if (start_role_thread(std::move(args), 1, false) != 0) {
        ServiceFatal("setting up service failed on starting server thread");
        CloseWaitLists();
        return 1;
    }
    wait_main(list, -1);
    stop_listener();
    int code = ServerExitCode();
    if (code != 0 && !start_report_listened())
        start_report_print(gdebug_get_output() == stderr);
    return code;
}

int RunChildProcess(int parent_pidfd, std::vector<std::string> args) {
    // A parent descriptor that is not open: the listener is gone (or never was), so there is no
    // session to serve.
    if (fcntl(parent_pidfd, F_GETFD) < 0)
        return 0;
    // One heap for the process: besides the session's thread only watchers run, which hardly
    // allocate, so a heap of the session's own would only add the mapping of one per connection.
    mallopt(M_ARENA_MAX, 1);
    // A hangup (a terminal closing, a reload, the listener's rotation passed on) must not end a
    // session, nor must the signals the server does not use; a hangup reopens the data source's
    // log, taken by the main thread, which waits anyway (so no thread of its own is needed), and
    // taken before the session's start, so that no other thread takes it. The listener starts the
    // handler with these signals blocked, so none sent before this point has ended it.
    for (int sig : {SIGUSR1, SIGUSR2})
        signal(sig, SIG_IGN);
    const int hangup = handler_hangup_descriptor();
    if (hangup < 0)
        signal(SIGHUP, SIG_IGN);
    const int watched[2] = {parent_pidfd, hangup};
    prepare_main_thread();
    WaitList* list =
        make_main_list(watched, hangup >= 0 ? 2 : 1, 3, "setting up service failed on CreateEvent()");
    if (list == nullptr)
        return 1;
    int code = 0;
    if (start_role_thread(std::move(args), 0, true) != 0) {
        ServiceFatal("setting up service failed on starting child thread");
        code = 1;
    } else {
        // The session ends (done event), or the listener does (its process descriptor): then the
        // exit code stays what the session stored, 0 while it runs.
        wait_main(list, parent_pidfd, hangup);
        code = ServerExitCode();
    }
    close(parent_pidfd);
    if (hangup >= 0)
        close(hangup);
    CloseWaitLists();
    vrex_enc__cleanup();
    return code;
}
