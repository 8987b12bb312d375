// The status page's state: the settings every connection shares (limits, configuration, library
// folder, HTTPS context, style-sheet retry time) and the state of the connection being served on
// this thread (the page buffer, the answer gathered for sending, the socket, TLS, the local
// address, the read deadline and the watchdog), with the connection's input and output under its
// deadlines.
//
// Threads: the settings are set before the status thread starts and read by every connection
// thread afterwards; css_retry and the pages' walks of the configuration are guarded by
// http_page_lock. Each thread has its own connection state.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/crypto/vrex_tls.h"
#include "server/http/http.h"
#include "server/http/http_watchdog.h"

struct HttpSettings {
    HttpLimits limits;
    Config* config = nullptr;
    std::string lib_dir;
    TlsCtxPtr tls_ctx;
    std::time_t css_retry = 0; // earliest time to look for the style-sheet file again
};

HttpSettings& http_settings();
// Held while a page is built: the data-source and user listings move the configuration's file
// positions, and the style-sheet retry time is shared.
std::mutex& http_page_lock();

struct HttpState {
    std::string page; // the page buffer
    // While gathering, what the pages send is kept here and sent once the page lock is released,
    // so a client that reads slowly holds no other connection's page.
    bool gathering = false;
    std::vector<std::string> answer; // one piece per send, in order
    int socket = -1;
    TlsConn* tls = nullptr;
    std::string local_addr;
    uint16_t local_port = 0;
    int64_t deadline_ms = 0; // monotonic time by which the request must be read
    HttpWatchdog* watchdog = nullptr;
};

// The connection state of the calling thread.
HttpState& http_state();

// Monotonic milliseconds.
int64_t http_now_ms();
// Reads one byte of the request before the deadline: 0, or -1 (failure, end, time-out).
int http_read_byte(char* c);
// Sends bytes on the connection, within the send limit (while gathering: keeps them): 0, or -1.
int http_send(const char* data, std::size_t n);
// Sends the page buffer and empties it.
void http_flush();
// The text with &, <, >, " and ' written as HTML entities.
std::string http_escape(std::string_view text);
// The configuration value text, escaped, or "<em>not configured</em>" when empty.
std::string http_value(std::string_view text);
