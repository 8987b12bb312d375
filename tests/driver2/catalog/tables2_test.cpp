// SQLTables in the ODBC 2 library against the scripted peer: a qualifier or owner of "%" goes to
// the server as given, also where the ODBC 3 library sends it empty (only a table type given).
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/catalog/catalog_entry.h"
#include "driver/stmt/stmt_peer.h"

namespace {

using namespace vrexdrv;
using namespace vrex_test::script;

constexpr uint16_t kTables = 43;
constexpr uint32_t kId = 7;

const SQLCHAR* T(const char* text) {
    return reinterpret_cast<const SQLCHAR*>(text);
}

struct TablesCase {
    const char* what;
    const char *qualifier, *owner, *table, *type;
    SQLSMALLINT qualifier_length, owner_length;
    const char* sent[4];
};

class Tables2 : public vrex_test::StmtPeer {};

TEST_F(Tables2, PercentGoesUnchanged) {
    const TablesCase cases[] = {
        {"qualifier % with owner empty", "%", "", nullptr, "TABLE", SQL_NTS, SQL_NTS, {"%", "", "", "TABLE"}},
        {"owner % without a qualifier", nullptr, "%V", "", "VIEW", 0, 1, {"", "%", "", "VIEW"}},
        {"both %", "%", "%", nullptr, "TABLE", SQL_NTS, SQL_NTS, {"%", "%", "", "TABLE"}},
    };
    ScriptLogin();
    ScriptAlloc(kId);
    for (const TablesCase& c : cases) {
        ByteWriter body;
        for (const char* text : c.sent)
            body.raw(Str(text));
        peer_.Expect(PlainRequest(kTables, WithId(kId, body.bytes())), c.what)
            .Reply(PlainReply(0, OneIntegerColumn("C")));
    }
    Go();
    SQLHSTMT stmt = Alloc();
    ASSERT_NE(stmt, nullptr);
    for (const TablesCase& c : cases)
        EXPECT_EQ(ApiTables(stmt, T(c.qualifier), c.qualifier_length, T(c.owner), c.owner_length, T(c.table),
                            c.table ? SQL_NTS : 0, T(c.type), SQL_NTS),
                  SQL_SUCCESS)
            << c.what << ": " << Newest(Of(stmt));
    Done();
}

} // namespace
