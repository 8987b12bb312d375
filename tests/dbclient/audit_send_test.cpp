// idb_audit against a real zvdbsrv: an application record whose escaped form does not fit its
// limit is refused whole (-21) and nothing is sent; the longest one that fits goes out whole.
#include <gtest/gtest.h>

#include <string>

#include "dbclient/idb.h"
#include "record_test_util.h"

namespace {

class AuditSendTest : public RecordTest {};

} // namespace

TEST_F(AuditSendTest, RecordThatDoesNotFitEscapedIsRefusedAndNotSent) {
    ASSERT_TRUE(start({"--capabilities", "0x110", "--trace", "D1"}));
    ASSERT_GT(open(), 0);
    // Each brace takes two bytes escaped: 507 fit the record's 1024 bytes, 508 do not.
    const std::string too_many(508, '{'), most(507, '{');
    for (int mode : {1, 2}) {
        int32_t st[10] = {};
        EXPECT_EQ(idb_audit(mode, st, static_cast<int>(too_many.size()), too_many.data()), -1) << mode;
        EXPECT_EQ(st[0], S_BAD) << mode;
    }
    EXPECT_EQ(srv_.log().find("(mode 1,"), std::string::npos) << srv_.log();
    EXPECT_EQ(srv_.log().find("(mode 2,"), std::string::npos) << srv_.log();
    int32_t st[10] = {};
    ASSERT_EQ(idb_audit(1, st, static_cast<int>(most.size()), most.data()), 0);
    // The whole record went out (its length); the trace line itself is cut at its length limit.
    std::string escaped;
    for (int i = 0; i < 100; ++i)
        escaped += "\\{";
    EXPECT_NE(srv_.log().find("(mode 1, 1023 bytes): appinfo{" + escaped), std::string::npos) << srv_.log();
}
