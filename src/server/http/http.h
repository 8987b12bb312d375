// The status page: when HttpService or HttpsService is set, the listener hands its HTTP and HTTPS
// listening sockets to the status thread (http_server.h), which serves each connection on a thread
// of its own: exactly one request (HTTP/1.0), then the connection is closed. Pages show the
// server's status and configuration, the data sources, the users and the active sessions; a few
// files can be served from the library directory. Every value shown is HTML-escaped. Trace lines
// are letter H.
//
// Threads: the settings (http_set_limits, http_set_server, http_tls_setup) are made before the
// status thread starts; http_accept and http_serve may run on several threads at once, each
// serving its own connection; pages are built one at a time.
#pragma once

#include <cstdint>
#include <string_view>

class Config;
class CfgAccess;

// Time limits of one connection. After the first byte, the TLS handshake and the request must
// arrive within request_ms in all; each send must finish within send_ms.
struct HttpLimits {
    int first_byte_ms = 1500; // wait for the first byte, else the connection is speculative
    int request_ms = 5000;
    int send_ms = 5000;
};
void http_set_limits(const HttpLimits& limits);

// What the pages show: the configuration (read by the pages; the data-source and user listings
// move its file positions) and the library directory that /file/ names are looked up under
// (empty: no files). Call before the first http_accept.
void http_set_server(Config* config, const char* lib_dir);

// The configuration whose [Access] rules judge the status page's peers: the one in force now,
// which the listener changes when it takes an edit or SIGHUP, so that a peer the sessions refuse
// reads no page either (null: the one http_set_server gave). It must stay alive until another is
// set; once this returns, no connection judges by the one before. Any thread.
void http_set_access_config(const Config* config);

// Creates the HTTPS context from TLSCertChainFile and TLSCertKeyFile (failures traced: HTTPS off).
void http_tls_setup();
bool http_tls_ready();
// Frees the HTTPS context.
void http_tls_cleanup();

// Accepts one connection on the listening socket and serves it (http_serve).
int http_accept(int listen_socket, bool https);
// Serves one accepted connection and closes it: [Access] first, before a byte is read (a refused
// peer gets 403 over HTTP and nothing over HTTPS, and is logged), then the wait for the first
// byte, TLS, the request and its answer (a path no page has: 404). 0 when a request was handled
// (or refused, or the TLS handshake failed), -1 when the connection was dropped before.
int http_serve(int socket, bool https);
// The same, leaving the socket open for the caller to close.
int http_serve_open(int socket, bool https);
// Writes the count of refused peers not yet logged, once its interval has passed (force: now).
void http_refusals_flush(int64_t now_ms, bool force = false);
// Forgets what was logged and counted of refused peers (a new server, a test).
void http_refusals_reset();

// Page building: the text goes to the page buffer, sent by http_page_end. http_printf cuts one
// formatted piece at 1023 characters. Values from the configuration or from peers go through
// http_append_escaped.
void http_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void http_append(std::string_view text);
void http_append_escaped(std::string_view text);
void http_page_begin();
void http_page_end();
// The error page of a status code (400, 403, 404, others "Error %d"), sent at once.
void http_error(int code);
// Serves <lib>/vrexodbcd/<name>: 0, or 404 for a refused or missing name (nothing sent then).
int http_send_file(const char* name);
// "Expires: <now + seconds, GMT>\r\n" into the buffer.
void http_expires(int seconds);
// The rules of an [Access] list (Allow/Deny) or, with on_off, an [Encryption] list (On/Off), or
// "<em>not configured</em>".
void http_show_access(const CfgAccess* list, bool on_off = false);
