// The handlers of the status page's paths: each builds and sends its answer and returns 0, or an
// HTTP status code whose error page the dispatcher sends instead.
//
// Threads: a status-page connection thread, holding http_page_lock (http_state.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

int http_index_page();
int http_config_page();
int http_user_page();
int http_dsn_page();
int http_session_page();
// The session page's table of failed logins per peer (http_failed_logins.cpp).
void http_failed_logins_table();
int http_style_sheet();
int http_logo();

// How long a session has run: "[N years, ][N months, ][N days, ]hh:mm:ss", or
// "<em>conversion failed</em>" for a negative time.
std::string http_elapsed_text(int64_t seconds);

// Table helpers shared by the pages: the opening tag with a header row of class "hd", and one row
// of already escaped cells.
void http_table_begin(std::initializer_list<const char*> headers);
void http_table_end();
void http_row(const char* cls, const char* item, std::string_view cell);
// "o" and "e" by turns, starting with "o".
const char* http_row_class(int index);
