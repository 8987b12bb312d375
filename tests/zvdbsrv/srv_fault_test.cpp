// Parsing of zvdbsrv's fault settings and the choice of the faults that apply to a request.
#include <gtest/gtest.h>

#include "support/param_name.h"
#include "zvdbsrv/fault.h"

namespace {

// Checks that a fault spec written as text parses into the right ZvFault fields, and that parsed
// faults are picked for the right requests. A table row pairs a spec with the fields it must give,
// and one parameterized test compares them. Two plain tests cover specs that must be refused with
// an error text, and the lookup by handshake flag, class, code and occurrence.
struct FaultCase {
    const char* spec;
    bool handshake;
    uint16_t cls, code;
    ZvFaultKind kind;
    int64_t value;
    const char* text;
    uint32_t nth;
};

std::string param_name(const FaultCase& c) {
    return c.spec;
}

class SrvFaultParseTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SrvFaultParseTest, Parses) {
    const FaultCase& c = GetParam();
    ZvFault f;
    std::string err;
    ASSERT_TRUE(zv_parse_fault(c.spec, f, err)) << err;
    EXPECT_EQ(f.handshake, c.handshake);
    EXPECT_EQ(f.req_class, c.cls);
    EXPECT_EQ(f.req_code, c.code);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.value, c.value);
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.nth, c.nth);
}

// For example, 3/8=size:4@1 gives class 3, code 8, value 4 and nth 1. In the escaped spec \xbb
// takes just two digits, so the b after it is plain text. The expected text is split into two
// literals because a C++ hex escape would swallow that b.
INSTANTIATE_TEST_SUITE_P(
    Specs, SrvFaultParseTest,
    ::testing::Values(FaultCase{"3/14=cond:-4", false, 3, 14, ZvFaultKind::Cond, -4, "", 0},
                      FaultCase{"handshake=drop", true, 0, 0, ZvFaultKind::Drop, 0, "", 0},
                      FaultCase{"10/3=warn:a\\xbbb\\\\c", false, 10, 3, ZvFaultKind::Warn, 0,
                                "a\xbb"
                                "b\\c",
                                0},
                      FaultCase{"5/3=refuse:9:no: really", false, 5, 3, ZvFaultKind::Refuse, 9, "no: really",
                                0},
                      FaultCase{"5/3=refuse:2", false, 5, 3, ZvFaultKind::Refuse, 2, "", 0},
                      FaultCase{"3/8=badid@3", false, 3, 8, ZvFaultKind::BadId, 0, "", 3},
                      FaultCase{"3/8=size:4@1", false, 3, 8, ZvFaultKind::Size, 4, "", 1},
                      FaultCase{"3/8=warn:at@home", false, 3, 8, ZvFaultKind::Warn, 0, "at@home", 0}),
    vrex_test::ParamName());

TEST(SrvFaultParseTest, Refusals) {
    // 65536 is one above the 16-bit range, while 1x and 0x are digits followed by junk.
    for (const char* spec : {"", "3/8", "3/8=", "x/8=drop", "3/8=drop:1", "3/8=cond:", "3/8=cond:1x",
                             "3/8=size:3", "3/8=refuse:1:x", "3/8=refuse:65536", "3/8=warn:\\x00",
                             "3/8=warn:\\q", "3/8=badid@0x", "handshak=drop"}) {
        ZvFault f;
        std::string err;
        EXPECT_FALSE(zv_parse_fault(spec, f, err)) << spec;
        EXPECT_FALSE(err.empty()) << spec;
    }
}

TEST(SrvFaultParseTest, MatchingByRequestAndOccurrence) {
    std::vector<ZvFault> faults(4);
    std::string err;
    ASSERT_TRUE(zv_parse_fault("3/8=warn:w", faults[0], err));
    ASSERT_TRUE(zv_parse_fault("3/8=cond:11@2", faults[1], err));
    ASSERT_TRUE(zv_parse_fault("handshake=drop", faults[2], err));
    ASSERT_TRUE(zv_parse_fault("3/9=drop", faults[3], err));
    // A fault without @ has nth 0 and applies to both occurrences; the @2 fault joins at the
    // second.
    EXPECT_EQ(zv_find_faults(faults, false, 3, 8, 1), (std::vector<const ZvFault*>{&faults[0]}));
    EXPECT_EQ(zv_find_faults(faults, false, 3, 8, 2), (std::vector<const ZvFault*>{&faults[0], &faults[1]}));
    EXPECT_EQ(zv_find_faults(faults, true, 3, 8, 1), (std::vector<const ZvFault*>{&faults[2]}));
    // The handshake fault also stores class 0 and code 0, so the flag must keep it from matching a
    // 0/0 request.
    EXPECT_TRUE(zv_find_faults(faults, false, 0, 0, 1).empty());
    EXPECT_TRUE(zv_find_faults(faults, false, 8, 3, 1).empty());
}

} // namespace
