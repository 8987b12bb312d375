// The session page's table of failed logins per peer, from the listener's login throttle: the
// peers whose failures are not yet forgotten, most failures first.
#include <string>

#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"
#include "server/process/login_throttle.h"

void http_failed_logins_table() {
    const Config* cfg = http_settings().config;
    const LoginThrottleSettings settings =
        cfg != nullptr ? login_throttle_settings(*cfg) : LoginThrottleSettings{};
    const int64_t now = login_throttle_now_ms();
    const std::vector<LoginThrottle::Entry> peers = login_throttle().List(now, settings);
    http_append("<h3>Failed Logins</h3>\n");
    http_table_begin({"IP ADDR", "Failed logins", "Last failure"});
    int index = 0;
    for (const LoginThrottle::Entry& peer : peers) {
        http_printf("<tr class=\"%s\"><td>", http_row_class(index++));
        http_append_escaped(peer.peer); // an address, but from the peer's socket all the same
        http_printf("</td><td>%d</td><td>", peer.failures);
        http_append(http_elapsed_text((now - peer.last_ms) / 1000));
        http_append(" ago</td></tr>\n");
    }
    http_table_end();
}
