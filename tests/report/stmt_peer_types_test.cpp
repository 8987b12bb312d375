// Statements against the scripted peer: the SQL types the live server does not send, each set up
// and bound by its value type, and DECIMAL and BIGINT results refused.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "stmt_peer.h"

namespace {

using namespace rpt_test;

// SQL types the live server does not send: their binding type, buffer size and display width.
struct TypeCase {
    int16_t sql_type;
    uint32_t size;
    int val_type;
    int val_size;
};

TEST_F(StmtPeer, EachDescribedTypeIsBoundByItsValueType) {
    const TypeCase cases[] = {
        {SQL_CHAR, 5, SQL_C_CHAR, 6},
        {SQL_VARCHAR, 20, SQL_C_CHAR, 21},
        {SQL_LONGVARCHAR, 30, SQL_C_CHAR, 31},
        {SQL_NUMERIC, 12, SQL_C_DOUBLE, 8},
        {SQL_FLOAT, 15, SQL_C_DOUBLE, 8},
        {SQL_REAL, 7, SQL_C_DOUBLE, 8},
        {SQL_DOUBLE, 15, SQL_C_DOUBLE, 8},
        {SQL_INTEGER, 10, SQL_C_LONG, 4},
        {SQL_SMALLINT, 5, SQL_C_LONG, 4},
        {SQL_TINYINT, 3, SQL_C_LONG, 4},
        {SQL_DATE, 10, SQL_C_DATE, 6},
        {SQL_TIME, 8, SQL_C_TIME, 6},
        {SQL_TIMESTAMP, 19, SQL_C_TIMESTAMP, 16},
    };
    int n = 0;
    // One description of every case's column.
    ByteWriter w;
    w.u16(static_cast<uint16_t>(std::size(cases)));
    for (const TypeCase& c : cases) {
        Bytes one = Description({{"C" + std::to_string(n++), c.sql_type, c.size}});
        w.raw(Bytes(one.begin() + 2, one.end()));
    }
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution").Reply(PlainReply(0, w.bytes()));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    ASSERT_EQ(stmt.Exec("SEL"), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < stmt.ColCount(); ++i) {
        const TypeCase& c = cases[i];
        rpt::DbColumn& col = stmt.Column(i);
        SCOPED_TRACE("SQL type " + std::to_string(c.sql_type));
        EXPECT_EQ(col.SqlType(), c.sql_type);
        EXPECT_EQ(col.ValType(), c.val_type);
        EXPECT_EQ(col.ValSize(), c.val_size);
        EXPECT_EQ(col.Precision(), static_cast<int>(c.size));
        ASSERT_NE(col.Fmt(), nullptr);
        EXPECT_GE(col.Fmt()->width, 0);
    }
}

// The driver refuses a DECIMAL result itself; a BIGINT column reaches the column set-up, which
// refuses it, and the statement fails with the columns set up before it left until the next
// result.
TEST_F(StmtPeer, DecimalAndBigintAreRefused) {
    peer_.Expect(PlainRequest(kExecDirect, Direct("SEL")), "execution")
        .Reply(PlainReply(0, Description({{"A", SQL_INTEGER, 10}, {"B", SQL_DECIMAL, 12}})))
        .Expect(PlainRequest(kExecDirect, Direct("SEL")), "again")
        .Reply(PlainReply(0, Description({{"A", SQL_INTEGER, 10}, {"B", SQL_BIGINT, 19}})));
    DbStmt& stmt = Go();
    ASSERT_TRUE(stmt.Valid()) << items_of(s());
    rpt::Format& field = s().Formats().Add(); // a FIELD format of the first column
    field.SetName("A");
    EXPECT_EQ(stmt.Exec("SEL"), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    EXPECT_STREQ(s().Err().SqlState(0), "HYC00");
    EXPECT_EQ(stmt.ColCount(), 0);
    s().Err().Clear();

    EXPECT_EQ(stmt.Exec("SEL"), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_EQ(s().Err().ItemCount(), 1) << items_of(s());
    EXPECT_STREQ(s().Err().SqlState(0), "S1C00");
    EXPECT_STREQ(s().Err().Msg(0), "invalid data type");
    ASSERT_EQ(stmt.ColCount(), 1) << "the refused column is not counted";
    EXPECT_EQ(stmt.Column(0).Fmt(), &field) << "the first column was set up";
    EXPECT_EQ(field.ColIdx(), -1) << "the session's format is released after a failed description too";
    s().Err().Clear();
}

} // namespace
