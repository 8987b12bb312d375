// The listener's list of its client-handler processes: one record per process, the most recent
// first. The listener inserts a record before the process starts and removes it when the process
// ends; a registration (and later the login) fills in who the peer is; the status page walks the
// registered records. The listener counts the records of a peer that has not logged in yet.
//
// Threads: one lock guards the list for every thread (poll thread, response thread, wait-list
// threads). first_child takes the lock and the caller releases it with unlock_child_list, also when
// first_child returned null. lock_child_list/find_child serve the request channel the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ChildRecord {
    int process_handle = -1; // pidfd of the process
    int process_id = 0;
    uint32_t child_id = 0;
    char peer_addr[80] = {};
    char peer_name[80] = {};
    char platform[24] = {};
    char user[80] = {};     // login name, empty before a login
    int64_t start_time = 0; // seconds since 1970: creation, then registration
    int registered = 0;     // set once the client handler told who its peer is
    int logged_in = 0;      // set once the client handler told its login
    std::string peer_group; // the listener's own view of the peer (peer_group.h), from the accept
    // While its login sits out a delay (login_throttle.h): when the delay ends, on the throttle's
    // clock (login_throttle_now_ms); 0 none.
    int64_t delay_until_ms = 0;
    // The peer and user of its login attempt in progress (login_throttle.h), the peer empty when
    // none: a handler that ends with one open ended it as a failure.
    std::string open_attempt;
    std::string open_attempt_user;
    uint32_t open_attempt_number = 0; // the handler's number of it (child_link.h)
    // The number of the last attempt whose end the handler told: an end told again (its answer
    // lost) or an attempt's start that arrives after its end changes nothing.
    uint32_t ended_attempt_number = 0;
};

// Takes the lock and returns the first registered record, or null (the lock is still held).
ChildRecord* first_child();
// The next registered record after child (lock held), or null.
ChildRecord* next_child(ChildRecord* child);
// Releases the lock taken by first_child or lock_child_list.
void unlock_child_list();

// Takes the lock for find_child.
void lock_child_list();
// The record of a child id, registered or not (lock held), or null.
ChildRecord* find_child(uint32_t child_id);

// Inserts an unregistered record at the head, stamped now; returns it (valid while in the list).
ChildRecord* insert_child(int process_handle, int process_id, uint32_t child_id,
                          std::string_view peer_group = {});
// The number of records that hold a place under the handler limit (takes the lock): every record,
// registered or not, except those whose login sits out a delay, so that one peer's delays keep no
// other peer out. Those are excused only while they are at most a third of all records: each
// handler costs the listener descriptors, and the limit's default is what the file limit holds
// with room for half as many again.
int child_count();
// The number of records (takes the lock).
int child_count_all();
// The places held under the handler limit (as child_count), and the number of records of the peer
// group that have not logged in (takes the lock).
void child_counts(std::string_view peer_group, int* all, int* group_not_logged_in);
// Who the record of a process handle serves: process id, peer address (before its registration,
// its peer group), user (empty before a login). False when there is none (takes the lock).
bool child_identity(int process_handle, int* process_id, std::string* peer, std::string* user);
// Removes and frees the record of a process handle, ending a login attempt it left open as a
// failure; none: nothing.
void remove_child(int process_handle);
