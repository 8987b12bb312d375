// Inter-process primitives that a parent and the children it starts share by descriptor number:
// an anonymous memory segment mapped shared, manual-reset events, and a mutex that lives inside
// the segment and survives the death of a holder.
//
// Every descriptor is created close-on-exec; a child sees one only when the spawn keeps it
// (spawn.h). Events are eventfds: signalled while their counter is non-zero, so a wait does not
// consume the signal and only a reset clears it (a manual-reset event). The mutex is robust and
// process-shared: when its holder dies, the next locker gets it with PLATFORM_LOCK_OWNER_DIED and
// may repair what the dead holder left half done; the mutex itself is usable again.
//
// Threads: any; every call is safe from several threads and processes at once.
#pragma once

#include <pthread.h>

#include <cstddef>

// An anonymous segment of size bytes (zero-filled). Returns its descriptor, or -1 with errno set.
int platform_shm_create(std::size_t size);
// Size of the segment behind fd, or -1 with errno set.
long platform_shm_size(int fd);
// Maps size bytes of the segment for reading and writing, shared with every other mapping of it.
// Returns the address, or null with errno set.
void* platform_shm_map(int fd, std::size_t size);
// Unmaps what platform_shm_map returned (null is accepted).
void platform_shm_unmap(void* address, std::size_t size);

// A new manual-reset event, not signalled. Returns its descriptor, or -1 with errno set.
int platform_event_create();
// Signals the event (a signalled event stays so). 0, or -1 with errno set.
int platform_event_set(int fd);
// Clears the event. 0, or -1 with errno set.
int platform_event_reset(int fd);
// Waits until the event is signalled, at most timeout_ms (negative: no limit). 1 signalled,
// 0 timed out, -1 with errno set.
int platform_event_wait(int fd, int timeout_ms);

// Waits until fd is readable, at most timeout_ms (negative: no limit), going on after signals.
// 1 readable, 0 timed out, -1 with errno set (EBADF for a descriptor that is not open).
int platform_wait_readable(int fd, int timeout_ms);

// Waits until one of count descriptors is readable, with no limit, going on after signals. Returns
// the index of the first readable one (in the order given), or -1 with errno set: EBADF when one of
// them is not an open descriptor (or is negative), EINVAL for a bad count.
int platform_wait_any(const int* fds, int count);

// Results of platform_mutex_lock besides an errno value.
inline constexpr int PLATFORM_LOCK_OK = 0;
inline constexpr int PLATFORM_LOCK_OWNER_DIED = -1;

// Initialises a robust, process-shared mutex in place (inside a shared segment). 0 or an errno
// value.
int platform_mutex_init(pthread_mutex_t* mutex);
// Locks within timeout_ms (negative: no limit). PLATFORM_LOCK_OK, PLATFORM_LOCK_OWNER_DIED (locked;
// the previous holder died holding it, and the mutex has been made consistent), ETIMEDOUT, or
// another errno value.
int platform_mutex_lock(pthread_mutex_t* mutex, int timeout_ms);
// 0 or an errno value.
int platform_mutex_unlock(pthread_mutex_t* mutex);
// Releases what platform_mutex_init set up. 0 or an errno value.
int platform_mutex_destroy(pthread_mutex_t* mutex);
