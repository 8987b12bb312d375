// Wait lists of the service host (see wait_list.h).
#include "server/process/wait_list.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "common/gdebug.h"
#include "platform/ipc.h"
#include "platform/pidfd.h"
#include "server/process/panic.h"
#include "server/process/service_host.h"

struct WaitList {
    struct Entry {
        int fd;
        bool owned; // a watched process: reaped, called back and closed when it leaves
    };
    std::mutex lock;
    int change = -1;
    std::vector<Entry> entries; // entries[0] is the change event while the list is open
    size_t capacity = 0;        // including the change event
    int number = 0;             // 0 main list, 1, 2, ... child lists
    pthread_t thread{};
    bool has_thread = false;
};

namespace {

std::mutex g_chain_lock;
std::vector<std::unique_ptr<WaitList>> g_child_lists;
std::unique_ptr<WaitList> g_main_list;
WaitExitCallback g_exit_callback = nullptr;

std::unique_ptr<WaitList> new_list(int number, size_t capacity) {
    auto list = std::make_unique<WaitList>();
    list->change = platform_event_create();
    if (list->change < 0)
        return nullptr;
    list->entries.push_back({list->change, false});
    list->capacity = capacity;
    list->number = number;
    return list;
}

// The entry has fired: reap it when it is a process of ours, call back, close.
void release_entry(const WaitList::Entry& entry) {
    if (!entry.owned)
        return;
    PlatformExit exit;
    const bool ended = platform_pidfd_reap(entry.fd, &exit) == 1;
    if (g_exit_callback != nullptr)
        g_exit_callback(entry.fd, ended ? &exit : nullptr);
    close(entry.fd);
}

// Puts entry on an open list with room and wakes its thread to wait on it: its index, or -1 when
// the list is closed or full.
int add_entry(WaitList& list, WaitList::Entry entry) {
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.entries.empty() || list.entries.size() >= list.capacity)
        return -1;
    list.entries.push_back(entry);
    platform_event_set(list.change);
    return static_cast<int>(list.entries.size() - 1);
}

void* child_list_thread(void* arg) {
    auto* list = static_cast<WaitList*>(arg);
    unsigned self = static_cast<unsigned>(gettid());
    gdebug_printf(GDEBUG_PROCESS, 3, "Thread %u started for child wait list %d", self, list->number);
    while (WaitOnList(list, 1) >= 0) {
    }
    gdebug_printf(GDEBUG_PROCESS, 3, "Thread %u ended for child wait list %d", self, list->number);
    return nullptr;
}

} // namespace

WaitList* MakeMainWaitList(const int* fds, int count, int capacity) {
    std::unique_ptr<WaitList> list = new_list(0, static_cast<size_t>(capacity) + 1);
    if (list == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
        list->entries.push_back({fds[i], false});
    std::lock_guard<std::mutex> hold(g_chain_lock);
    g_main_list = std::move(list);
    return g_main_list.get();
}

int WaitOnList(WaitList* list, int call_site) {
    std::vector<pollfd> waiting;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(list->lock);
            if (list->entries.empty())
                return -1;
            // The thread waits on a copy, so additions never touch the set being waited on.
            waiting.clear();
            for (const WaitList::Entry& e : list->entries)
                waiting.push_back({e.fd, POLLIN, 0});
            platform_event_reset(list->change);
        }
        int n = poll(waiting.data(), waiting.size(), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            gdebug_printf(GDEBUG_PROCESS, 0,
                          "%s fatal error: WaitOnList #%d[L%d] failed on WaitForMultipleObjects(), %d: %s",
                          ServiceName(), list->number, call_site, err,
                          gdebug_syserr_text(static_cast<unsigned>(err)));
            srv_panic("WaitForMultipleObjects() failed", __FILE__, __LINE__);
        }
        // The first ready entry after the change event; the change event alone means: wait on the
        // new set. An entry that poll reports invalid leaves the list like one that fired (waiting
        // on it again would spin).
        size_t index = 0;
        for (size_t i = 1; i < waiting.size() && index == 0; ++i)
            if (waiting[i].revents != 0)
                index = i;
        if (index == 0)
            continue;
        WaitList::Entry gone{};
        int at = -1;
        {
            std::lock_guard<std::mutex> hold(list->lock);
            // Only this thread removes entries, but the list may have been closed meanwhile.
            for (size_t i = 1; i < list->entries.size(); ++i) {
                if (list->entries[i].fd == waiting[index].fd) {
                    gone = list->entries[i];
                    at = static_cast<int>(i);
                    list->entries.erase(list->entries.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
        if (at < 0)
            continue;
        release_entry(gone);
        if (list->number == 0)
            gdebug_printf(GDEBUG_PROCESS, 3, "Removed handle %u from main wait list at index %d",
                          static_cast<unsigned>(gone.fd), at);
        else
            gdebug_printf(GDEBUG_PROCESS, 3, "Removed handle %u from child wait list %d at index %d",
                          static_cast<unsigned>(gone.fd), list->number, at);
        return gone.fd;
    }
}

int AddToMainWaitList(int fd) {
    std::lock_guard<std::mutex> chain(g_chain_lock);
    if (g_main_list == nullptr)
        return -1;
    return add_entry(*g_main_list, {fd, false}) >= 0 ? 0 : -1;
}

int AddToChildWaitList(int pidfd) {
    std::lock_guard<std::mutex> chain(g_chain_lock);
    for (const std::unique_ptr<WaitList>& list : g_child_lists) {
        const int at = add_entry(*list, {pidfd, true});
        if (at < 0)
            continue;
        gdebug_printf(GDEBUG_PROCESS, 3, "Added handle %u to child wait list %d at index %d",
                      static_cast<unsigned>(pidfd), list->number, at);
        return 0;
    }
    int number = static_cast<int>(g_child_lists.size()) + 1;
    std::unique_ptr<WaitList> list = new_list(number, WAIT_LIST_CHILDREN + 1);
    int err = errno;
    if (list != nullptr) {
        list->entries.push_back({pidfd, true});
        err = pthread_create(&list->thread, nullptr, child_list_thread, list.get());
        if (err == 0) {
            list->has_thread = true;
            gdebug_printf(GDEBUG_PROCESS, 3, "Added handle %u to child wait list %d at index %d",
                          static_cast<unsigned>(pidfd), number, 1);
            g_child_lists.push_back(std::move(list));
            return 0;
        }
        close(list->change);
    }
    gdebug_printf(GDEBUG_PROCESS, 0, "%s fatal error: Unable to start thread for child wait list %d, %d: %s",
                  ServiceName(), number, err, gdebug_syserr_text(static_cast<unsigned>(err)));
    return -1;
}

int WatchChildProcess(int pidfd, WaitExitCallback callback) {
    {
        std::lock_guard<std::mutex> chain(g_chain_lock);
        if (g_exit_callback == nullptr)
            g_exit_callback = callback;
        else if (g_exit_callback != callback)
            return -1;
    }
    return AddToChildWaitList(pidfd);
}

namespace {

// Marks the list empty and wakes its thread; returns the processes it still held.
std::vector<WaitList::Entry> empty_list(WaitList& list) {
    std::lock_guard<std::mutex> hold(list.lock);
    std::vector<WaitList::Entry> rest;
    for (size_t i = 1; i < list.entries.size(); ++i)
        rest.push_back(list.entries[i]);
    list.entries.clear();
    platform_event_set(list.change);
    return rest;
}

void finish_list(WaitList& list) {
    for (const WaitList::Entry& e : empty_list(list)) {
        if (!e.owned)
            continue;
        if (g_exit_callback != nullptr)
            g_exit_callback(e.fd, nullptr);
        close(e.fd);
    }
    // The thread is joined before its change event is closed: it may be about to wait on it.
    if (list.has_thread) {
        pthread_join(list.thread, nullptr);
        list.has_thread = false;
    }
    if (list.change >= 0) {
        close(list.change);
        list.change = -1;
    }
}

} // namespace

void CloseWaitLists() {
    std::vector<std::unique_ptr<WaitList>> lists;
    std::unique_ptr<WaitList> main_list;
    {
        std::lock_guard<std::mutex> chain(g_chain_lock);
        lists.swap(g_child_lists);
        main_list.swap(g_main_list);
    }
    for (std::unique_ptr<WaitList>& list : lists)
        finish_list(*list);
    if (main_list != nullptr)
        finish_list(*main_list);
}

int WatchedChildCount() {
    std::lock_guard<std::mutex> chain(g_chain_lock);
    int n = 0;
    for (const std::unique_ptr<WaitList>& list : g_child_lists) {
        std::lock_guard<std::mutex> hold(list->lock);
        if (!list->entries.empty())
            n += static_cast<int>(list->entries.size()) - 1;
    }
    return n;
}

int ChildWaitListCount() {
    std::lock_guard<std::mutex> chain(g_chain_lock);
    return static_cast<int>(g_child_lists.size());
}
