// The client-handler list: records kept in a std::list (stable addresses, most recent first)
// under one mutex that first_child/lock_child_list take and unlock_child_list releases.
#include "server/process/child_list.h"

#include <algorithm>
#include <ctime>
#include <list>
#include <mutex>

#include "server/process/login_throttle.h"

namespace {

// A std::mutex is not recursive, so a thread that still holds it through first_child or
// lock_child_list must call unlock_child_list before insert_child, remove_child, child_identity or
// one of the counting functions, which lock it again themselves.
std::mutex& list_lock() {
    static std::mutex lock;
    return lock;
}

std::list<ChildRecord>& children() {
    static std::list<ChildRecord> list;
    return list;
}

// The record at the starting iterator is tested too, so next_child has to step past its own record
// before it calls this.
ChildRecord* registered_from(std::list<ChildRecord>::iterator it) {
    for (; it != children().end(); ++it)
        if (it->registered)
            return &*it;
    return nullptr;
}

} // namespace

ChildRecord* first_child() {
    list_lock().lock();
    return registered_from(children().begin());
}

ChildRecord* next_child(ChildRecord* child) {
    // Callers hold only a pointer, so the record's position is found again by address on every
    // step. A walk over the whole list therefore costs time quadratic in its length, all of it
    // under the lock.
    for (auto it = children().begin(); it != children().end(); ++it)
        if (&*it == child)
            return registered_from(++it);
    return nullptr;
}

void unlock_child_list() {
    list_lock().unlock();
}

void lock_child_list() {
    list_lock().lock();
}

ChildRecord* find_child(uint32_t child_id) {
    for (ChildRecord& child : children())
        if (child.child_id == child_id)
            return &child;
    return nullptr;
}

ChildRecord* insert_child(int process_handle, int process_id, uint32_t child_id,
                          std::string_view peer_group) {
    std::lock_guard<std::mutex> guard(list_lock());
    // List nodes do not move, so the returned pointer survives inserts and removals of other
    // records. The lock is released on return, however, and only this record's own removal ends
    // the pointer's life.
    ChildRecord& child = children().emplace_front();
    child.process_handle = process_handle;
    child.process_id = process_id;
    child.child_id = child_id;
    child.peer_group = peer_group;
    child.start_time = static_cast<int64_t>(std::time(nullptr));
    return &child;
}

bool child_identity(int process_handle, int* process_id, std::string* peer, std::string* user) {
    std::lock_guard<std::mutex> guard(list_lock());
    for (const ChildRecord& child : children()) {
        // Without a match the three outputs keep whatever the caller had in them.
        if (child.process_handle != process_handle)
            continue;
        *process_id = child.process_id;
        *peer = child.peer_addr[0] != '\0' ? std::string(child.peer_addr) : child.peer_group;
        *user = child.user;
        return true;
    }
    return false;
}

void remove_child(int process_handle) {
    std::lock_guard<std::mutex> guard(list_lock());
    // The attempt is ended before the node is erased, because its peer and user strings live in
    // the record. End runs with the list lock held, so nothing it calls may take that lock.
    children().remove_if([&](const ChildRecord& c) {
        if (c.process_handle != process_handle)
            return false;
        // Killed at its deadline or failed during the check: counted as a failed login.
        if (!c.open_attempt.empty())
            login_throttle().End(c.open_attempt, c.open_attempt_user, LoginThrottle::Outcome::Failed);
        return true;
    });
}

int child_count() {
    int all = 0, pending = 0;
    // child_counts takes the lock itself, so none is taken here. The count for the empty group is
    // thrown away.
    child_counts({}, &all, &pending);
    return all;
}

int child_count_all() {
    std::lock_guard<std::mutex> guard(list_lock());
    return static_cast<int>(children().size());
}

void child_counts(std::string_view peer_group, int* all, int* group_not_logged_in) {
    const int64_t now = login_throttle_now_ms();
    std::lock_guard<std::mutex> guard(list_lock());
    // Excused records are capped at a third, rounded down. With 9 records and 2 delayed the result
    // is max(7, 6) = 7; with 5 delayed it is max(4, 6) = 6. With 2 records the third is 0, so both
    // count even when both are delayed.
    int count = 0, delayed = 0, pending = 0;
    for (const ChildRecord& child : children()) {
        ++count;
        if (child.delay_until_ms > now)
            ++delayed;
        if (!child.logged_in && child.peer_group == peer_group)
            ++pending;
    }
    *all = std::max(count - delayed, count - count / 3);
    *group_not_logged_in = pending;
}
