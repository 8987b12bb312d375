// The dispatcher's trace lines by level, and the packing of a row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "report/host/dll_block.h"
#include "report/host/xpack.h"
#include "vrexdll/mem_block.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vrexdll_test::MemBlock;

// Stderr of a Version call (into a 16-byte string holding "ab") at the given trace level.
std::string version_trace(int level, const char* name = "Version") {
    MemBlock b(32);
    b.begin(name);
    b.add_string("ab", 16, true);
    // The trace level is shared by the whole process, so it is raised just for this call and put
    // back to 0 below; otherwise later calls in the same test run would trace too.
    rpt::dll_host.trace = level;
    ::testing::internal::CaptureStderr();
    b.call();
    rpt::dll_host.trace = 0;
    return ::testing::internal::GetCapturedStderr();
}

TEST(DllTrace, EachLevelAddsItsLines) {
    EXPECT_EQ(version_trace(0), "");

    std::string one = version_trace(1);
    // Compared whole, so an extra line at level 1 fails the test; the argument's value must not
    // show before level 2.
    EXPECT_EQ(one, "\ncalling Version, argc = 1\nreturn code is 0\n");

    std::string two = version_trace(2);
    // One unbroken substring: the value passed in sits between the call line and the return code,
    // so the changed value has to appear outside that stretch.
    EXPECT_THAT(two, HasSubstr("calling Version, argc = 1\n verstr = \"ab\"\nreturn code is 0\n"));
    EXPECT_THAT(two, HasSubstr(" verstr = \"A.04.20\"\n")); // the value that goes back
    EXPECT_THAT(two, Not(HasSubstr("function name =")));

    std::string three = version_trace(3);
    EXPECT_THAT(three, HasSubstr("\nfunction name = \"Version\", argc = 1\n"));
    EXPECT_THAT(three, HasSubstr(" arg = verstr, String, CALL = STRING, elcnt = 1 (ByRef)\n"));
    EXPECT_THAT(three, Not(HasSubstr("argc = 2\r\n")));
    // Function names are matched by case. The complaint about an unknown one starts at level 3; at
    // level 2 not even the "calling" line appears.
    EXPECT_THAT(version_trace(3, "version"), HasSubstr("undefined function name: \"version\"\n"));
    EXPECT_EQ(version_trace(2, "version"), "");

    std::string four = version_trace(4);
    // This dump counts the function name as item 0, hence argc = 2 where the "calling" line says
    // 1. Its lines end in \r\n, unlike those of the lower levels.
    EXPECT_THAT(four, HasSubstr("argc = 2\r\n# 0\r\ntype   = DLL_STRING\r\n"));
    EXPECT_THAT(four, HasSubstr("elcnt  = 1\r\n= \"Version\"\r\n# 1\r\n"));
    EXPECT_THAT(four, HasSubstr("maxlen = 16\r\nelsz   = 5\r\nelcnt  = 1\r\n= \"ab\"\r\n"));
}

TEST(DllTrace, ArraysShowOneLinePerElement) {
    MemBlock b(64);
    b.begin("Nextval");
    b.add_int(0, true);
    b.add_ints({4, -5}, true);
    b.add_strings({"x", "yz"}, 4, true);
    b.add_real(2.5, true);
    rpt::dll_host.trace = 2;
    ::testing::internal::CaptureStderr();
    b.call();
    rpt::dll_host.trace = 0;
    std::string err = ::testing::internal::GetCapturedStderr();
    // Just the first argument has a name here; the ones after it are shown as "...".
    EXPECT_THAT(err, HasSubstr(" status = 0\n ... = array [2]\n  [ 0] 4\n  [ 1] -5\n"));
    EXPECT_THAT(err, HasSubstr(" ... = array [2]\n  [ 0] \"x\"\n  [ 1] \"yz\"\n ... = 2.5\n"));
}

TEST(XPack, HeadsAndValuesAsTheRuntimeReadsThem) {
    char buf[64];
    // The result is the length without the NUL: "X", "Row" and "~1~" make 7. With no prefix the
    // name gets a leading capital; after the prefix "p" it is all lower case.
    EXPECT_EQ(rpt::xpack_name(buf, sizeof buf, nullptr, "ROW", 'X', 1), 7);
    EXPECT_STREQ(buf, "XRow~1~");
    EXPECT_EQ(rpt::xpack_name(buf, sizeof buf, "p", "ROW", 'X', 12), 9);
    EXPECT_STREQ(buf, "Xprow~12~");
    // The count comes first, then "~" and the bytes: 1 + 1 + 2 = 4.
    EXPECT_EQ(rpt::xpack_string(buf, sizeof buf, "AB", 2), 4);
    EXPECT_EQ(std::string(buf, 4), "2~AB");

    // The room must exceed the text: equal is too small.
    EXPECT_EQ(rpt::xpack_name(buf, 7, nullptr, "row", 'X', 1), -1);
    // 7 characters and the NUL just fit in 8.
    EXPECT_EQ(rpt::xpack_name(buf, 8, nullptr, "row", 'X', 1), 7);
    EXPECT_EQ(rpt::xpack_string(buf, 4, "AB", 2), -1);
    EXPECT_EQ(rpt::xpack_string(buf, 5, "AB", 2), 4);
    EXPECT_EQ(rpt::xpack_string(buf, 3, "", 0), 2);

    // A head past the 256-byte work area never fits.
    std::string long_name(260, 'a');
    // Far larger than either head, so the work area is the limit being tested, not the caller's
    // room: 1 + 260 + 3 = 264 bytes exceed 256.
    std::string big(1024, '\0');
    EXPECT_EQ(rpt::xpack_name(big.data(), big.size(), nullptr, long_name.c_str(), 'X', 1), -1);
    std::string fits(249, 'a'); // 1 + 249 + "~1~" = 253 bytes and the NUL
    EXPECT_EQ(rpt::xpack_name(big.data(), big.size(), nullptr, fits.c_str(), 'X', 1), 253);
}

} // namespace
