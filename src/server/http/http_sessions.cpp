// The session page: the registered client handlers with their peers and how long they have run,
// then the failed logins per peer.
#include <cstring>
#include <ctime>
#include <string>

#include "server/http/http_pages.h"
#include "server/http/http_state.h"
#include "server/process/child_list.h"

namespace {

// A text field of a record: up to its first NUL, never past the field.
template <std::size_t N> std::string_view field(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

} // namespace

// How long a session has run, as "[N years, ][N months, ][N days, ]hh:mm:ss".
std::string http_elapsed_text(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A start in the future (the clock went back) has no breakdown.
    if (seconds < 0 || gmtime_r(&t, &tm) == nullptr)
        return "<em>conversion failed</em>";
    std::string text;
    char piece[64];
    auto add = [&](int n, const char* unit) {
        std::snprintf(piece, sizeof piece, "%d %s, ", n, unit);
        text += piece;
    };
    if (tm.tm_year - 70 >= 1)
        add(tm.tm_year - 70, "years");
    if (tm.tm_mon != 0)
        add(tm.tm_mon, "months");
    if (tm.tm_mday - 1 != 0)
        add(tm.tm_mday - 1, "days");
    std::snprintf(piece, sizeof piece, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text + piece;
}

int http_session_page() {
    http_page_begin();
    http_append("<h3>Active Sessions</h3>\n");
    // The list stays locked from the count to the last row, so both agree.
    ChildRecord* first = first_child();
    int count = 0;
    for (ChildRecord* c = first; c != nullptr; c = next_child(c))
        ++count;
    http_printf("Number of active sessions: %d<p>", count);
    http_table_begin({"PID", "User", "IP ADDR", "Host", "Platform", "Time"});
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    int index = 0;
    for (ChildRecord* c = first; c != nullptr; c = next_child(c)) {
        http_printf("<tr class=\"%s\"><td>%d</td><td>", http_row_class(index++), c->process_id);
        // The texts come from the peer: cut at their fields and escaped.
        http_append_escaped(c->user[0] != '\0' ? field(c->user) : "-");
        http_append("</td><td>");
        http_append_escaped(field(c->peer_addr));
        http_append("</td><td>");
        http_append_escaped(field(c->peer_name));
        http_append("</td><td>");
        http_append_escaped(field(c->platform));
        http_append("</td><td>");
        http_append(http_elapsed_text(now - c->start_time));
        http_append("</td></tr>\n");
    }
    unlock_child_list();
    http_table_end();
    http_failed_logins_table();
    http_page_end();
    return 0;
}
