// Character data of a Roman-8 client of a server in ISO 8859-1: statement text comes in through
// the Roman-8-to-ISO table, fetched text goes out through the ISO-to-Roman-8 table, numbers are
// never translated; an ISO 8859-1 client in any letter case gets the bytes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

class WireCharset : public WireHost {
  protected:
    // The NAME and ID of the row that text selects, as the client receives them.
    BulkRows Select(ClientSession& s, const std::string& text) {
        BulkRows rows;
        const uint32_t st = alloc_stmt(s);
        EXPECT_EQ(exec_direct(s, st, text).rc, 0);
        Reply r = request(s, kBulkFetch, stmt_body(s, st));
        EXPECT_TRUE(parse_bulk(s, r.data, rows));
        return rows;
    }
};

TEST_F(WireCharset, Roman8ClientBothWays) {
    ASSERT_TRUE(StartHost());
    struct Case {
        const char* name;
        char order;
        const char* charset;
        // e-acute as this client writes it; the name the client receives.
        std::string e_acute;
    };
    const Case cases[] = {
        {"Roman-8, L", 'L', "HPROMAN8", "\xC5"},
        {"Roman-8, H", 'H', "hproman8", "\xC5"},
        {"ISO 8859-1", 'L', "iso8859-1", "\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireConn conn;
        ClientSession s(conn, c.order);
        ASSERT_TRUE(conn.connect(port()));
        A03Reply reply;
        ASSERT_EQ(s.handshake({{'c', c.charset}, {'o', "HP-UX"}}, &reply), Got::Ok);
        ASSERT_FALSE(reply.refused) << reply.refusal;
        ASSERT_EQ(connect(s, "Sales", "fred", "fredpw").rc, 0);
        BulkRows rows = Select(s, "SELECT ID, NAME FROM ITEMS WHERE NAME = 'caf" + c.e_acute + "'");
        ASSERT_EQ(rows.rows.size(), 1u);
        ByteWriter id = s.writer();
        id.i32(3);
        EXPECT_EQ(rows.rows[0][0], id.bytes());
        const std::string name(rows.rows[0][1].begin(), rows.rows[0][1].end());
        EXPECT_EQ(name.substr(0, 4), "caf" + c.e_acute);
    }
}

} // namespace
} // namespace wire_test
