// Statements past the engine's bounds sent to a real vrexodbcd: each is refused with a message that
// names its bound, the same client handler serves the next statement on the connection, and a
// statement of megabytes is refused without the handler growing far beyond its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"

namespace {

using vrex_test::column;
using vrex_test::expect_refused;
using vrex_test::login;
using vrex_test::OdbcServer;
using vrex_test::repeated;
using vrex_test::status_kb;

TEST(LongStatement, RefusedAndTheHandlerServesTheNextStatement) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    wire::Session session;
    ASSERT_TRUE(login(session, server.address(), "fred", "fredpw"));
    const std::vector<pid_t> handlers = server.handlers();
    ASSERT_EQ(handlers.size(), 1u);

    struct Case {
        std::string sql;
        const char* info;
        bool prepare;
    };
    const Case cases[] = {
        // 100 KB: its type derivation used to recurse once per addition and end the handler.
        {"SELECT " + repeated("1", "+", 50001) + " FROM items WHERE id = 1",
         "Statement longer than 100000 tokens", false},
        {"SELECT " + repeated("1", "+", 1001) + " FROM items WHERE id = 1",
         "Expressions nested more than 1000 deep", false},
        // Its count used to reach the client cut to 16 bits.
        {"SELECT name FROM items WHERE id IN (" + repeated("?", ",", 70000) + ")",
         "Statement has more than 32767 parameter markers", true},
    };
    for (const Case& c : cases) {
        expect_refused(session, c.sql, c.info, c.prepare);
        EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 1"), "bolt") << c.info;
    }

    // 1.1 million ORs, about 12 MB: refused at its token past the bound, not after holding a
    // token and a node for each of them.
    const std::string ors = "SELECT name FROM items WHERE " + repeated("id = 12", " OR ", 1100000);
    const long text_kb = static_cast<long>(ors.size() / 1024);
    const long before_kb = status_kb(handlers[0], "VmRSS");
    ASSERT_GT(before_kb, 0);
    expect_refused(session, ors, "Statement longer than 100000 tokens", false);
    const long peak_kb = status_kb(handlers[0], "VmHWM");
    RecordProperty("text_kb", static_cast<int>(text_kb));
    RecordProperty("handler_growth_kb", static_cast<int>(peak_kb - before_kb));
    // The frame, its decoded text and the parser's copy are three times the text, the tokens a
    // few megabytes; the sanitizer build adds its shadow and red zones.
    EXPECT_LT(peak_kb - before_kb, 8 * text_kb)
        << "rss before " << before_kb << " kB, peak " << peak_kb << " kB, text " << text_kb << " kB";
    EXPECT_EQ(column(session, "SELECT name FROM items WHERE id = 1"), "bolt");
    EXPECT_EQ(server.handlers(), handlers);
}

} // namespace
