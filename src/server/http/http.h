// The status page: when HttpService or HttpsService is set, the listener hands each ready HTTP or
// HTTPS listening socket to http_accept, which serves exactly one request inline (HTTP/1.0) and
// closes the connection. Pages show the server's status and configuration, the data sources, the
// users and the active sessions; a few files can be served from the library directory. Every value
// shown is HTML-escaped. Trace lines are letter H.
//
// Threads: the listener's poll thread only. The page buffer, the connection being served, the
// style-sheet retry time and the settings are process-wide for that reason.
#pragma once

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

// Creates the HTTPS context from TLSCertChainFile and TLSCertKeyFile (failures traced: HTTPS off).
void http_tls_setup();
bool http_tls_ready();
// Frees the HTTPS context.
void http_tls_cleanup();

// Accepts one connection on the listening socket and serves one request: 0 when a request was
// handled (or the TLS handshake failed), -1 when the connection was dropped before.
int http_accept(int listen_socket, bool https);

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
