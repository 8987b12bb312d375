// Wait lists: the descriptors each thread of the service host waits on. A list holds a change
// event first (signalled when the list changes, so its waiting thread waits on the new set) and
// then events and processes; a wait ends when one of them fires, and that entry leaves the list.
//
// The role's main list holds what the process's main thread waits on (the done event; in a client
// handler also the listener's process). Client-handler processes of the listener go to child lists
// of up to 63 processes each, one thread per list; a process that ends is reaped, leaves its list
// and the exit callback runs with its descriptor before the descriptor is closed.
//
// Threads: each list has its own lock, the chain of child lists one more; the exit callback runs
// on a child list's thread.
#pragma once

#include <cstddef>

struct WaitList;

struct PlatformExit;
// Called with a process descriptor when that process leaves a wait list, with how it ended (null
// when it had not: the lists were closed under it).
using WaitExitCallback = void (*)(int pidfd, const PlatformExit* exit);

// Entries a child list holds besides its change event.
inline constexpr int WAIT_LIST_CHILDREN = 63;

// Makes the process's main list with room for capacity entries besides the change event, holding
// the descriptors given (events and process descriptors that stay the caller's: the list never
// closes them). Null when its change event cannot be made.
WaitList* MakeMainWaitList(const int* fds, int count, int capacity);

// Waits until one entry of the list fires, removes it and returns its descriptor; -1 when the list
// is empty (closed). call_site numbers the caller in the trace of a failed wait.
int WaitOnList(WaitList* list, int call_site);

// Puts a descriptor of the role back on the main list after it fired (one that fires again and
// again, such as a signal descriptor). 0, or -1 when the list is closed or full.
int AddToMainWaitList(int fd);

// Puts a client handler's process descriptor under watch; the list owns it from here on. 0, or -1
// when a new list's thread could not be started (the descriptor then stays the caller's).
int AddToChildWaitList(int pidfd);

// Registers the exit callback (the first registration sets it; every later one must pass the same
// function) and adds the process. 0, or -1 (no thread, or a different callback).
int WatchChildProcess(int pidfd, WaitExitCallback callback);

// Empties every child list and then the main list: remaining processes get the exit callback and
// are closed, the child lists' threads end. After this no list is waited on.
void CloseWaitLists();

// Processes watched in all child lists, and the number of child lists (for tests and the trace).
int WatchedChildCount();
int ChildWaitListCount();
