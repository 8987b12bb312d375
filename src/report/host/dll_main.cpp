// The host's start, wait loop and end.
#include "report/host/dll_main.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ipc.h"
#include "platform/pidfd.h"
#include "report/host/dll_block.h"
#include "report/host/dllif.h"
#include "report/mgmt/api.h"
#include "report/mgmt/engine.h"

namespace rpt {

void dll_print_syserr(const char* text) {
    int err = errno;
    std::string message = strerror(err);
    while (!message.empty() && (message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    fprintf(stderr, "%s [%d] %s\n", text, err, message.c_str());
}

bool dll_init() {
    setlocale(LC_ALL, "");
    if (api_init() != 0)
        return false;
    return set_charset(nullptr) == 0;
}

void dll_exit() {
    api_exit();
}

namespace {

void close_fd(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// An event number of the header as a descriptor: -1 when it cannot be one.
int event_fd(size_t offset) {
    uint32_t v = dll_get_u32(offset);
    return v > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(v);
}

// The mapping descriptor of the start argument, or -1: leading digits ending the argument or
// followed by ':'.
int parse_handle(const char* arg) {
    const char* p = arg;
    uint64_t value = 0;
    bool overflow = false;
    while (*p >= '0' && *p <= '9') {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++p;
    }
    if (p == arg || overflow || (*p != '\0' && *p != ':'))
        return -1;
    if (value < 1 || value > static_cast<uint64_t>(INT_MAX))
        return -1;
    return static_cast<int>(value);
}

// The layout of the start argument: 32 without a suffix; -1 for an unknown one.
int parse_layout(const char* arg) {
    const char* colon = strchr(arg, ':');
    if (colon == nullptr)
        return 32;
    long v = strtol(colon + 1, nullptr, 10);
    if (v == 32)
        return 32;
    if (v == 0 || v == 64)
        return 64;
    return -1;
}

// Maps the block and checks its header; returns 0 or the exit code 2 (the message written).
int map_block(int fd, int bits) {
    long size = fd < 0 ? (errno = EBADF, -1) : platform_shm_size(fd);
    const DllLayout& l = bits == 64 ? DLL_LAYOUT64 : DLL_LAYOUT32;
    // The header up to the first descriptor must be there to be read at all.
    if (size >= 0 && static_cast<size_t>(size) < l.descriptors) {
        errno = EINVAL;
        size = -1;
    }
    void* view = size < 0 ? nullptr : platform_shm_map(fd, static_cast<size_t>(size));
    if (view == nullptr) {
        dll_print_syserr("DLL ipc_setup [1]");
        return 2;
    }
    dll_host.map_fd = fd;
    dll_host.owns_view = true;
    dll_attach(static_cast<uint8_t*>(view), static_cast<size_t>(size), bits);
    if (memcmp(dll_host.view + DLL_OFS_MAGIC, DLL_MAGIC, sizeof DLL_MAGIC) != 0) {
        fprintf(stderr, "Bad DLL_MAGIC\n");
        return 2;
    }
    uint32_t version = dll_get_u32(DLL_OFS_VERSION);
    if (version != DLL_VERSION) {
        fprintf(stderr, "Unsupported DLL_VERSION %x\n", version);
        return 2;
    }
    dll_host.pidfd = platform_pidfd_open(static_cast<pid_t>(dll_get_u32(DLL_OFS_PID)));
    if (dll_host.pidfd < 0) {
        dll_print_syserr("DLL ipc_setup [2]");
        return 2;
    }
    dll_host.exit_event = event_fd(DLL_OFS_EXIT_EVENT);
    dll_host.reply_event = event_fd(DLL_OFS_REPLY_EVENT);
    dll_host.call_event = event_fd(DLL_OFS_CALL_EVENT);
    return 0;
}

// Serves calls until the caller ends, the exit event is set or the wait fails.
int serve() {
    for (;;) {
        int fds[3] = {dll_host.pidfd, dll_host.exit_event, dll_host.call_event};
        int which = platform_wait_any(fds, 3);
        if (which < 0) {
            dll_print_syserr("DLL main [1]");
            return 0;
        }
        if (which < 2)
            return 0;
        if (platform_event_reset(dll_host.call_event) != 0) {
            dll_print_syserr("DLL main [2]");
            return -1;
        }
        dll_set_result(dllif_call());
        if (platform_event_set(dll_host.reply_event) != 0) {
            dll_print_syserr("DLL main [3]");
            return -1;
        }
    }
}

} // namespace

void dll_ipc_close() {
    // The events are the caller's numbers, closed once each even when the caller gave one twice.
    int* events[3] = {&dll_host.exit_event, &dll_host.reply_event, &dll_host.call_event};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < i; ++j) {
            if (*events[j] == *events[i])
                *events[i] = -1;
        }
    }
    for (int* fd : events)
        close_fd(fd);
    close_fd(&dll_host.pidfd);
    if (dll_host.owns_view)
        platform_shm_unmap(dll_host.view, dll_host.size);
    dll_host.owns_view = false;
    dll_attach(nullptr, 0, dll_host.layout->bits);
    close_fd(&dll_host.map_fd);
}

int dll_main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "vrexdll";
    if (argc != 2) {
        fprintf(stderr, "%s: Illegal call\n", program);
        return 2;
    }
    int fd = parse_handle(argv[1]);
    int bits = parse_layout(argv[1]);
    if (bits < 0) {
        fprintf(stderr, "%s: Illegal argument: %s\n", program, argv[1]);
        return 2;
    }
    int rc = map_block(fd, bits);
    if (rc != 0)
        return rc;
    if (!dll_init())
        return 1;
    rc = serve();
    if (rc == 0) {
        dll_ipc_close();
        dll_exit();
    }
    return rc;
}

} // namespace rpt
