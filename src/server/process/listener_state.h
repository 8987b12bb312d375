// The listener's process-wide state, shared by its source files: the segment with its events, the
// response thread, the child ids, the key pair's renewal and the log lines of refused connections.
//
// Threads: set up and released by the poll thread; the response thread reads the segment and the
// stop flag, and hands its lines to answer_log.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "server/process/deferred_log.h"
#include "server/process/handler_limit.h"
#include "server/process/shared_segment.h"

struct ListenerState {
    SharedSegment segment;
    int parent_event = -1;
    int child_event = -1;
    pthread_t response{};
    bool response_running = false;
    std::atomic<bool> stopping{false};
    uint32_t last_child_id = 0;
    std::atomic<bool> stop_requested{false};
    // Set with a stop request, so that the poll thread need not wait out its round; made by the
    // poll thread at its first run and never closed (a stop may come from any thread at any time).
    std::atomic<int> wake_event{-1};
    RefusalLogs refusals; // the poll thread's
    // The response thread's lines, written by a thread of their own so that no answer waits on
    // the log.
    DeferredLog answer_log;
};

ListenerState& listener_state();

// Starts ipc_response_thread: 0, or an errno value.
int start_response_thread();
// Ends it and waits for it.
void stop_response_thread();

// The next child id: 1 after 0xFFFFFFFE, so 0 and 0xFFFFFFFF are never used.
uint32_t next_child_id();
