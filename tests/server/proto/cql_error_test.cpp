// The pending error: its code table and the first-error rule.
#include <gtest/gtest.h>

#include "server/proto/cql_error.h"

namespace {

// Starts each test with no pending error.
class CqlErrorTest : public ::testing::Test {
  protected:
    // Pending() gives the test the same error object on each call, so a code left over from one
    // test would make the next one's Set calls count as later errors and be ignored.
    void SetUp() override { CqlError::Pending().ClearCode(); }
    void TearDown() override { CqlError::Pending().ClearCode(); }
};

TEST_F(CqlErrorTest, EveryRowOfTheCodeTable) {
    struct Row {
        int code;
        const char* text;
        const char* state;
    };
    // The last three codes have no entry of their own and get the fallback text with state 99999.
    // 3047 lies just below the known 3048, so the lookup has to be exact, not by nearest code or
    // range.
    const Row rows[] = {
        {0, "successful completion", "00000"},
        {100, "no data found", "00000"},
        {1006, "cursor state is wrong for requested operation", "24000"},
        {1064, "ODBC function called out of sequence", "S1010"},
        {1072, "invalid argument value", "S1000"},
        {3008, "memory allocation failure", "S1001"},
        {3028, "internal error", "S1000"},
        {3048, "property name unknown", "01000"},
        {1, "error not recognized", "99999"},
        {-1, "error not recognized", "99999"},
        {3047, "error not recognized", "99999"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(CqlError::Text(r.code), r.text) << r.code;
        EXPECT_STREQ(CqlError::Sqlstate(r.code), r.state) << r.code;
        CqlError& e = CqlError::Pending();
        // Without this the error of an earlier row would still be pending and this row's Set would
        // change nothing.
        e.ClearCode();
        EXPECT_EQ(e.Set(r.code, "src/x.cpp", 12), 0);
        EXPECT_EQ(e.Code(), r.code);
        EXPECT_TRUE(e.Message() == r.text) << r.code;
        EXPECT_TRUE(e.State() == r.state) << r.code;
        EXPECT_TRUE(e.File() == "src/x.cpp");
        EXPECT_EQ(e.Line(), 12);
    }
}

// Set and SetMessage are both tried against the pending 3008. All five fields must still come from
// the first call, never a mix of two errors.
TEST_F(CqlErrorTest, TheFirstErrorWins) {
    CqlError& e = CqlError::Pending();
    e.Set(3008, "a.cpp", 1);
    e.Set(1064, "b.cpp", 2);
    e.SetMessage("08004", "Incomplete database specification", "c.cpp", 3);
    EXPECT_EQ(e.Code(), 3008);
    EXPECT_TRUE(e.Message() == "memory allocation failure");
    EXPECT_TRUE(e.State() == "S1001");
    EXPECT_TRUE(e.File() == "a.cpp");
    EXPECT_EQ(e.Line(), 1);
}

TEST_F(CqlErrorTest, SetMessageRecordsTheSitesOwnText) {
    CqlError& e = CqlError::Pending();
    EXPECT_EQ(e.SetMessage("08004", "Incomplete database specification", "c.cpp", 3), 0);
    EXPECT_EQ(e.Code(), CqlError::ERR_OWN_MESSAGE);
    EXPECT_TRUE(e.State() == "08004");
    EXPECT_TRUE(e.Message() == "Incomplete database specification");
    e.Set(3008, "a.cpp", 1);
    // ERR_OWN_MESSAGE is -1, which counts as a pending error like a table code does, so the Set of
    // 3008 just before is dropped.
    EXPECT_EQ(e.Code(), -1);
    // Clearing forgets the code only; the next error is recorded again.
    e.ClearCode();
    EXPECT_TRUE(e.State() == "08004");
    // The macro takes the code alone and records into the same object that e refers to, as the
    // checks after it show.
    CQL_ERROR(CqlError::ERR_CURSOR_STATE);
    EXPECT_EQ(e.Code(), 1006);
    EXPECT_TRUE(e.State() == "24000");
}

} // namespace
