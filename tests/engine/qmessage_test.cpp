// qerr_message: catalogue texts of statuses, detail lines, missing entries and the out arguments;
// nls_catgets lookups.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "engine/util/msgcat.h"
#include "engine/util/qstatus.h"

namespace {

// Checks the texts qerr_message finds for a status and the nls_catgets lookups by set and number.
// The fixture calls nls_init before each test, so the catalogue is set up first. One table pins
// exact messages and detail lines, and a sweep over the statuses 1 to 120 pins which of them have
// an entry. Another test lets qerr leave a location behind and fetches it through the out
// arguments together with q_info.
class QerrMessageTest : public testing::Test {
  protected:
    void SetUp() override { nls_init(); }
};

struct MessageCase {
    int status;
    const char* message;
    const char* detail; // null: no detail lines
};

// Texts are compared byte for byte, so spelling, blanks and the newline after each detail line
// count. A found entry ends in its status, as in "(#79)"; a missing one names the set and the
// status, as in "#100:88", and has no detail. The INT_MAX row covers a status that no longer fits
// an int once multiplied by 100, the step between message numbers.
const MessageCase kMessages[] = {
    {0, "no error", nullptr},
    {Q_NOTFOUND, "no error", nullptr},
    {Q_INVSTMT, "unexpected symbol (#1)", "Unexpected symbol or invalid Vrex language statement.\n"},
    {Q_DIVBYZERO, "divide by zero (#79)",
     "An attempt to divied by zero was detected during the processing.\n"},
    {Q_DBNOTOPEN, "database not open (#84)",
     "This error is returned, when\n"
     "  1)  Vrex is unable to open specified database\n"
     "  2)  a Vrex function has been called before OPEN DATABASE\n"
     "  3)  OPEN DATABASE statement executed out of sequence.\n"},
    {26, "invalid record name (#26)",
     "An invalid (nonexistent) record name has been specified in the \n"
     "PATH clause of the CREATE VIEW statement. Check your spelling.\n"
     " \n"
     "If using multiple databases and record_db notation:\n"
     "  Database name is appended only to multiple defined\n"
     "  record names. Try record name without database name.\n"},
    {Q_INVARG, "Invalid argument type (#87)", "You called a function with wrong argument type.\n"},
    {Q_FAILED, "Something went wrong (#99)",
     "This error will occur if anything goes wrong unexpectedly.\n"
     "Possible error causes are failures in internal key system,\n"
     "an unexpected database error or disc i/o problem.\n"},
    {Q_UNION, "unable to obtain message #100:88", nullptr},
    {Q_OVERFLOW, "numeric value out of range (#89)",
     "The result of an integer calculation, sum or average does not fit\n"
     "in 32 bits.\n"},
    {Q_SORRY, "unable to obtain message #100:97", nullptr},
    {Q_READONLY, "unable to obtain message #100:98", nullptr},
    {3, "unable to obtain message #100:3", nullptr},
    {100, "unable to obtain message #100:100", nullptr},
    {INT_MAX, "unable to obtain message #100:2147483647", nullptr},
};

TEST_F(QerrMessageTest, MainMessageAndDetailLines) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.status);
        const char* message = nullptr;
        // Starts as a non-null text, so that a null afterwards proves qerr_message stored it,
        // which the rows without detail rely on.
        const char* detail = "unset";
        const char* returned = qerr_message(c.status, &message, &detail, nullptr, nullptr, nullptr);
        EXPECT_EQ(returned, message);
        EXPECT_STREQ(message, c.message);
        if (c.detail == nullptr) {
            EXPECT_EQ(detail, nullptr);
        } else {
            // The detail lines start right behind the message's NUL.
            EXPECT_EQ(detail, message + std::strlen(message) + 1);
            EXPECT_STREQ(detail, c.detail);
        }
    }
}

// Every status the catalogue holds, and only those, has a main text.
TEST_F(QerrMessageTest, CatalogueHoldsExactlyTheDocumentedStatuses) {
    // Keep this in step with the catalogue: the sweep fails both for a listed status without a
    // text and for a text whose status is not listed.
    const std::set<int> with_entry = {1,  2,  4,  9,  10, 11, 12, 13, 14, 16, 17, 20, 21, 22, 23, 24,
                                      26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 38, 39, 40, 41, 42, 48,
                                      54, 56, 57, 58, 60, 61, 62, 64, 65, 66, 67, 69, 70, 71, 72, 73,
                                      74, 75, 76, 79, 80, 81, 83, 84, 85, 86, 87, 89, 90, 99};
    for (int status = 1; status <= 120; ++status) {
        SCOPED_TRACE(status);
        std::string message = qerr_message(status, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::string suffix = " (#" + std::to_string(status) + ")";
        // The suffix includes the blank and the bracket, so for status 9 a text ending in " (#79)"
        // does not count. Requiring more than the suffix's length means some text must stand
        // before it.
        bool found = message.size() > suffix.size() &&
                     message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0;
        EXPECT_EQ(found, with_entry.count(status) == 1) << message;
    }
}

TEST_F(QerrMessageTest, HandsOutInfoAndLastLocation) {
    std::strcpy(q_info, "Unable to resolve X");
    qerr(Q_INVREL, "Q_INVREL", "src/engine/query/resolve.cpp", 321);
    const char* info = nullptr;
    const char* file = nullptr;
    int line = 0;
    qerr_message(Q_INVREL, nullptr, nullptr, &info, &file, &line);
    // Emptying q_info before the checks does no harm: info must be the address of q_info itself,
    // not a copy. A caller that needs the text has to read it before q_info changes.
    q_info[0] = '\0';
    EXPECT_EQ(info, q_info);
    EXPECT_STREQ(file, "resolve.cpp");
    EXPECT_EQ(line, 321);
}

TEST_F(QerrMessageTest, CatgetsLooksUpSetHundredOnly) {
    // A message number is the status times 100, plus 0 for the main text or the position of a
    // detail line. 7900 is thus the main text of status 79 and 7901 its first detail line.
    EXPECT_STREQ(nls_catgets(nls_catalog(), NLS_MSG_SET, 7900, "dflt"), "divide by zero");
    EXPECT_STREQ(nls_catgets(nls_catalog(), NLS_MSG_SET, 7901, "dflt"),
                 "An attempt to divied by zero was detected during the processing.");
    // Status 79 has a single detail line, so 7902 is the first number past its texts and yields
    // the default.
    EXPECT_STREQ(nls_catgets(nls_catalog(), NLS_MSG_SET, 7902, "dflt"), "dflt");
    EXPECT_STREQ(nls_catgets(nls_catalog(), NLS_MSG_SET, -1, "dflt"), "dflt");
    EXPECT_STREQ(nls_catgets(nullptr, NLS_MSG_SET, 7900, "dflt"), "dflt");

    // Another set answers the default and leaves the last text in the catalogue buffer alone.
    const char* held = nls_catgets(nls_catalog(), NLS_MSG_SET, 100, "dflt");
    EXPECT_STREQ(nls_catgets(nls_catalog(), 99, 7900, "other"), "other");
    // Number 100 is the main text of status 1. The pointer is checked after the second lookup
    // because a lookup that wrote to the buffer would have changed what it points to.
    EXPECT_STREQ(held, "unexpected symbol");
}

} // namespace
