// Page building: the buffer, the page frame, the error page, the Expires header, tables and the
// access lists.
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "server/config/access.h"
#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"

// Assembles responses as text in the page string of the shared HTTP state and hands them over with
// a flush. Beginning a page or an error clears that string and writes status line and headers; the
// append, table and access-list helpers then add to its end, and ending the page adds the time and
// flushes. Text appended before such a beginning is therefore lost. The setters at the top store
// what the pages read from the separate settings: limits, configuration and library directory.
void http_set_limits(const HttpLimits& limits) {
    http_settings().limits = limits;
}

// Keeps the pointer, not a copy, so the Config must live as long as pages may be served from it. A
// null directory is stored as empty, which http_send_file answers with 404.
void http_set_server(Config* config, const char* lib_dir) {
    http_settings().config = config;
    http_settings().lib_dir = lib_dir != nullptr ? lib_dir : "";
}

// One call adds at most 1023 characters. vsnprintf returns the full length, so a text of 1500
// gives n = 1500 and is appended as its first 1023; a negative result adds nothing. Text of
// unknown length belongs in http_append.
void http_printf(const char* fmt, ...) {
    char piece[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(piece, sizeof piece, fmt, ap);
    va_end(ap);
    if (n > 0)
        http_state().page.append(piece, n < static_cast<int>(sizeof piece) ? static_cast<std::size_t>(n)
                                                                           : sizeof piece - 1);
}

void http_append(std::string_view text) {
    http_state().page.append(text);
}

void http_append_escaped(std::string_view text) {
    http_state().page += http_escape(text);
}

void http_page_begin() {
    http_state().page.clear();
    http_append("HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: text/html\r\n\r\n");
    const Config* config = http_settings().config;
    // Escaped once here for both the title and the heading below. Without a configuration the
    // title is empty too, so the index page can be built before one is set.
    const std::string title = config != nullptr ? http_escape(config->title()) : std::string();
    if (title.empty())
        http_append("<head><title>Vrex ODBC Server Status</title>\n");
    else
        http_printf("<head><title>Vrex ODBC Server Status (%s)</title>\n", title.c_str());
    http_append("<link rel=\"stylesheet\" type=\"text/css\" href=\"/vrexodbcd.css\">\n</head><body>\n");
    if (title.empty())
        http_append("<h1>Vrex ODBC Server Status</h1>\n");
    else
        http_printf("<h1>Vrex ODBC Server Status (%s)</h1>\n", title.c_str());
    http_append("<span class=\"menu\"><B>");
    // kPages in http_pages.cpp lists the same five paths for the index page; a change to one list
    // usually needs the other changed too.
    static const char* const kMenu[][2] = {
        {"index", "Index"}, {"config", "Config"}, {"user", "User"}, {"dsn", "DSN"}, {"session", "Session"}};
    for (const auto& item : kMenu)
        http_printf("[<A HREF=\"/%s\">%s</A>]\n", item[0], item[1]);
    http_append("</B></span>\n<HR>\n");
}

void http_page_end() {
    char when[128];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%c", &tm);
    http_printf("<p><hr><em>Last update: %s</em>\n", when);
    http_append("</body>\n");
    http_flush();
}

void http_error(int code) {
    // Codes without a text of their own are named by number, so 500 reads "Error 500".
    const char* text = code == 400   ? "Bad Request"
                       : code == 403 ? "Permission denied"
                       : code == 404 ? "Not Found"
                                     : nullptr;
    char other[32];
    if (text == nullptr) {
        std::snprintf(other, sizeof other, "Error %d", code);
        text = other;
    }
    // Drops whatever a handler had already built, so the error's status line comes first.
    http_state().page.clear();
    http_printf("HTTP/1.0 %d %s\r\n", code, text);
    http_append("MIME-version: 1.0\r\nContent-Type: text/html\r\n\r\n");
    http_printf("<head><title>%d %s</title></head>\n", code, text);
    http_printf("<body><h1>%d %s</h1></body>\n", code, text);
    http_flush();
}

// Turns a span from now into an absolute date in GMT, as HTTP requires: 86400 gives the same time
// tomorrow. It ends its own line but not the headers, which is left to the caller.
void http_expires(int seconds) {
    std::time_t when = std::time(nullptr) + seconds;
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    http_printf("Expires: %s\r\n", text);
}

// Rules are written in list order, joined by line breaks, and go straight into the page; on_off
// changes just the words, from Allow and Deny to On and Off.
void http_show_access(const CfgAccess* list, bool on_off) {
    if (list == nullptr || list->Count() == 0) {
        http_append("<em>not configured</em>");
        return;
    }
    for (int i = 0; i < list->Count(); ++i) {
        const CfgAccessRule* rule = list->Item(i);
        if (i > 0)
            http_append("<br>");
        const char* key = rule->type == CFG_ACCESS_ALLOW  ? (on_off ? "On" : "Allow")
                          : rule->type == CFG_ACCESS_DENY ? (on_off ? "Off" : "Deny")
                                                          : "?";
        // A rule without a host applies to everyone, so it has no mask to print.
        if (!rule->has_host) {
            http_printf("%s = All", key);
            continue;
        }
        http_printf("%s = %s", key, http_escape(rule->host).c_str());
        // Printed from the highest byte down: 0xFFFFFF00 becomes /255.255.255.0. With no mask, a
        // non-zero order is printed as a plain number, 64 as /64.
        uint32_t m = rule->ipv4_mask;
        if (m != 0)
            http_printf("/%u.%u.%u.%u", m >> 24, (m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF);
        else if (rule->order != 0)
            http_printf("/%d", rule->order);
    }
}

void http_table_begin(std::initializer_list<const char*> headers) {
    http_append("<table border=1 cellspacing=0 cellpadding=3 width=\"100%\">\n<tr class=\"hd\">");
    for (const char* h : headers)
        http_printf("<th>%s</th>", h);
    http_append("</tr>\n");
}

void http_table_end() {
    http_append("</table>\n");
}

void http_row(const char* cls, const char* item, std::string_view cell) {
    http_printf("<tr class=\"%s\"><td>%s</td><td>", cls, item);
    http_append(cell);
    http_append("</td></tr>\n");
}

const char* http_row_class(int index) {
    return index % 2 == 0 ? "o" : "e";
}
