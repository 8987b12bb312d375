// The error lines of a start that may fail (see start_report.h).
#include "server/process/start_report.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/gdebug.h"

namespace {

constexpr size_t kMaxLines = 32;
constexpr size_t kMaxSummary = 400;

std::mutex g_mutex;
std::vector<std::string> g_lines; // guarded by g_mutex
std::atomic<bool> g_listened{false};

// Keeps the latest kMaxLines lines: the 33rd pushes out the first. The lock is needed because
// error lines may come from several threads.
void record(int /*letter*/, const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lines.size() == kMaxLines)
        g_lines.erase(g_lines.begin());
    g_lines.emplace_back(text);
}

} // namespace

void start_report_begin() {
    start_report_clear();
    g_listened = false;
    gdebug_set_error_hook(record);
}

void start_report_clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

void start_report_listening() {
    // The hook goes before the lines are cleared; the other way round, a line recorded in between
    // would stay in the list.
    gdebug_set_error_hook(nullptr);
    g_listened = true;
    start_report_clear();
}

bool start_report_listened() {
    return g_listened.load();
}

// Returns a copy made under the lock, so callers can walk the lines without holding g_mutex.
std::vector<std::string> start_report_lines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::string start_report_summary() {
    std::string text;
    for (const std::string& line : start_report_lines())
        text += (text.empty() ? "" : "; ") + line;
    // Line breaks inside a recorded line become spaces, so the summary stays on one line.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    // The dots count towards the limit: 401 characters become 397 plus "...", exactly 400.
    if (text.size() > kMaxSummary)
        text = text.substr(0, kMaxSummary - 3) + "...";
    return text;
}

void start_report_print(bool log_is_stderr) {
    if (log_is_stderr)
        return;
    for (const std::string& line : start_report_lines())
        std::fprintf(stderr, "vrexodbcd: %s\n", line.c_str());
    std::fflush(stderr);
}
