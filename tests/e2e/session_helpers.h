// Small steps of the end-to-end tests over the wire client: log in, run a query and collect one
// column, and wait for a change the server makes on its own time (bounded, no sleeping).
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wireclient/wire_codec.h"
#include "wireclient/wire_session.h"

namespace vrex_test {

// Whether text (a log, a page) holds part.
inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of text (a log) that hold part.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// Opens a session with the platform name and logs in; false (with the failure recorded) otherwise.
inline bool login(wire::Session& session, const std::string& address, const std::string& user,
                  const std::string& password, const std::string& platform = "LINUX") {
    wire::HandshakeItems items;
    items.platform = platform;
    if (!session.open(address, items)) {
        ADD_FAILURE() << "open: " << session.error();
        return false;
    }
    int rc = session.connect("Shop", user, password);
    EXPECT_EQ(rc, wire::RC_SUCCESS) << user;
    return rc == wire::RC_SUCCESS;
}

// Names a temporary data source of one database on host (the SHOP database, logged in as fred):
// the set-property request's return code, or -2 when it got no answer.
inline int set_tmp_dsn(wire::Session& session, const std::string& host) {
    constexpr uint16_t kSetProp = 46;
    wire::Writer w;
    w.u32(0);
    w.str("TmpDsn_New");
    w.str("[" + host + "/SHOP][fred][fredpw][]");
    int rc = -2;
    std::vector<uint8_t> reply;
    return session.request(kSetProp, w.bytes(), &rc, &reply) ? rc : -2;
}

// The first column of every row of a query, joined by commas; "error" when it fails.
inline std::string column(wire::Session& session, const std::string& sql) {
    uint32_t statement = 0;
    std::vector<wire::Column> columns;
    if (session.alloc_stmt(&statement) != wire::RC_SUCCESS ||
        session.exec_direct(statement, sql, &columns) != wire::RC_SUCCESS)
        return "error";
    std::string values;
    if (columns.empty()) { // no result to fetch
        session.free_stmt(statement, 1);
        return values;
    }
    std::vector<std::vector<std::string>> rows;
    for (bool more = true; more;) {
        if (session.bulk_fetch(statement, columns, &rows, &more) != wire::RC_SUCCESS)
            break;
        for (const auto& row : rows)
            values += (values.empty() ? "" : ",") + row.at(0);
    }
    session.free_stmt(statement, 1);
    return values;
}

// Asks done() again and again (each question is a request to the server) until it holds or the
// guard time has passed.
inline bool eventually(const std::function<bool()>& done, int guard_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// count copies of item with sep between them.
inline std::string repeated(const std::string& item, const std::string& sep, int count) {
    std::string s;
    s.reserve(static_cast<size_t>(count) * (item.size() + sep.size()));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            s += sep;
        s += item;
    }
    return s;
}

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM), or -1.
inline long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// The processor time (user and system) a process has used so far in milliseconds, or -1.
inline long cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: the fields are counted after its end.
    size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long ticks = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n)
        if (n == 14 || n == 15) // utime, stime
            ticks += std::stol(field);
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Runs sql (prepared, or executed directly) and expects it refused with a diagnostic whose text
// holds info and, when state is given, with that SQLSTATE.
inline void expect_refused(wire::Session& session, const std::string& sql, const std::string& info,
                           bool prepare, const std::string& state = "") {
    uint32_t statement = 0;
    ASSERT_EQ(session.alloc_stmt(&statement), wire::RC_SUCCESS);
    std::vector<wire::Column> columns;
    int parameters = 0;
    const int rc = prepare ? session.prepare(statement, sql, &columns, &parameters)
                           : session.exec_direct(statement, sql, &columns);
    EXPECT_EQ(rc, wire::RC_ERROR) << info << ": " << session.error();
    wire::Diagnostic d;
    ASSERT_EQ(session.error(statement, &d), wire::RC_SUCCESS) << info;
    EXPECT_NE(d.text.find(info), std::string::npos) << d.text;
    if (!state.empty()) {
        EXPECT_EQ(d.state, state) << d.text;
    }
    session.free_stmt(statement, 1);
}

} // namespace vrex_test
