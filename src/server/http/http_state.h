// The status page's process-wide state (the page buffer, the connection being served, the settings
// and the HTTPS context) and the connection's input and output under its deadlines.
//
// Threads: the listener's poll thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "server/crypto/vrex_tls.h"
#include "server/http/http.h"
#include "server/http/http_watchdog.h"

struct HttpState {
    std::string page; // the page buffer
    HttpLimits limits;
    Config* config = nullptr;
    std::string lib_dir;
    TlsCtxPtr tls_ctx;
    std::time_t css_retry = 0; // earliest time to look for the style-sheet file again
    // The connection being served.
    int socket = -1;
    TlsConn* tls = nullptr;
    std::string local_addr;
    uint16_t local_port = 0;
    int64_t deadline_ms = 0; // monotonic time by which the request must be read
    HttpWatchdog* watchdog = nullptr;
};

HttpState& http_state();

// Monotonic milliseconds.
int64_t http_now_ms();
// Reads one byte of the request before the deadline: 0, or -1 (failure, end, time-out).
int http_read_byte(char* c);
// Sends bytes on the connection, within the send limit: 0, or -1.
int http_send(const char* data, std::size_t n);
// Sends the page buffer and empties it.
void http_flush();
// The text with &, <, >, " and ' written as HTML entities.
std::string http_escape(std::string_view text);
// The configuration value text, escaped, or "<em>not configured</em>" when empty.
std::string http_value(std::string_view text);
