// The audit text: order keys with ties, escapes, skipped items and prefixes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/mgmt/audit.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

// Items with a name, a value and an integer key are handed to the engine, and the single text it
// builds from them, name{value} in key order, is compared whole. The items outlive the calls that
// set them, so the fixture clears them before and after each case. The text is a C string that the
// caller must release with free, which this deleter does for a unique_ptr.
struct Freed {
    void operator()(char* p) const { std::free(p); }
};

// The audit text as a string; "<null>" for no text.
std::string audit(const char* prefix) {
    std::unique_ptr<char, Freed> text(vrex_get_audit(prefix));
    return text ? std::string(text.get()) : "<null>";
}

class Audit : public ::testing::Test {
  protected:
    void SetUp() override { vrex_clear_audit(); }
    void TearDown() override { vrex_clear_audit(); }
};

TEST_F(Audit, NoItemsOrOnlyEmptyOnesGiveNoText) {
    EXPECT_EQ(audit("odbc_"), "<null>");
    // Empty items are still stored and counted, three here; they are left out only when the text
    // is built.
    vrex_set_audit("", "value", 1);
    vrex_set_audit("name", "", 2);
    vrex_set_audit(nullptr, nullptr, 3);
    EXPECT_EQ(audit_count(), 3u);
    EXPECT_EQ(audit(nullptr), "<null>");
}

TEST_F(Audit, KeysAscendingTiesInInsertionOrder) {
    vrex_set_audit("c", "3", 61);
    vrex_set_audit("b", "2", 2);
    vrex_set_audit("d", "4", 61);
    vrex_set_audit("a", "1", 1);
    EXPECT_EQ(audit(nullptr), "a{1}b{2}c{3}d{4}");
    EXPECT_EQ(audit("odbc_"), "odbc_a{1}odbc_b{2}odbc_c{3}odbc_d{4}");
}

TEST_F(Audit, SkippedItemsDoNotShiftTheOthers) {
    vrex_set_audit("x", "", 0);
    vrex_set_audit("user", "me", 5);
    vrex_set_audit("", "lost", 5);
    EXPECT_EQ(audit("p"), "puser{me}");
}

TEST_F(Audit, Escapes) {
    vrex_set_audit("user", "a{b}", 1);
    vrex_set_audit("path", "c:\\x", 2);
    EXPECT_EQ(audit("odbc_"), "odbc_user{a\\{b\\}}odbc_path{c:\\\\x}");
}

// The smallest key decides for the whole text: with keys 3 and -1 even the item with key 3 is
// lost, while a smallest key of 0 is accepted.
TEST_F(Audit, ANegativeSmallestKeyGivesNoText) {
    vrex_set_audit("a", "1", 3);
    vrex_set_audit("b", "2", -1);
    EXPECT_EQ(audit(nullptr), "<null>");
    vrex_clear_audit();
    vrex_set_audit("a", "1", 0);
    EXPECT_EQ(audit(nullptr), "a{1}");
}

TEST_F(Audit, ExitAndClearFreeTheItems) {
    vrex_set_audit("a", "1", 1);
    vrex_clear_audit();
    EXPECT_EQ(audit_count(), 0u);
    vrex_set_audit("a", "1", 1);
    vrex_exit();
    EXPECT_EQ(audit_count(), 0u);
}

} // namespace
} // namespace engine_test
