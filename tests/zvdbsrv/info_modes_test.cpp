// DBINFO answers, byte for byte, against the "info" fixture database (user CLERK: write access to
// CUSTOMERS, REGIONS and ORDERS, none to SECRET, read to ARCHIVE), in both caller byte orders,
// for roots of major 12 and 10; then the short-buffer conventions for every answer.
#include <gtest/gtest.h>

#include "dbclient/control/control.h"
#include "dbclient/control/settings.h"
#include "dbclient/info/info.h"
#include "zvdbsrv/info_test_util.h"

namespace {

// How an answer behaves in a buffer one byte too short.
enum class Kind { fixed, list, partial, whole };

// One DBINFO call and its outcome. The tests branch on condition, not on an empty answer: a list
// with no members still answers with its count, {0}, and has condition 0.
struct Case {
    int32_t mode;
    std::string qual;
    Kind kind;
    std::vector<InfoTok> answer; // empty: the condition below
    int32_t condition = 0;
};

// Items: 1 NAME, 2 CUST, 3 REGION, 4 DAY, 5 QTY, 6 PRICE, 7 RATE, 8 TOTAL, 9 NOTE, 10 TAGS;
// indexes 11 BY-NAME, 12 BY-DAY; fields 13 (NAME of CUSTOMERS), 14 REMARKS of ORDERS, 15 (NOTE of
// ORDERS), 16 TAGWORDS, 17 REMARKS of ARCHIVE. Sets: 1 CUSTOMERS, 2 REGIONS (automatic),
// 3 ORDERS, 4 SECRET, 5 ARCHIVE.
const std::vector<Case> kCases = {
    {101, QN("price"), Kind::fixed, {6}},
    {101, QI(3), Kind::fixed, {3}},
    {101, QN("NOPE"), Kind::fixed, {}, -21},
    {102, QN("PRICE"), Kind::fixed, {N("PRICE"), T("L   "), 8, 1, 0}},
    {102, QN("RATE"), Kind::fixed, {N("RATE"), T("S   "), 4, 1, 0}},
    {102, QN("TOTAL"), Kind::fixed, {N("TOTAL"), T("D   "), 4, 1, 0}},
    {102, QN("DAY"), Kind::fixed, {N("DAY"), T("D   "), 4, 1, 2}},
    {102, QN("QTY"), Kind::fixed, {N("QTY"), T("I   "), 2, 1, 0}},
    {102, QN("TAGS"), Kind::fixed, {N("TAGS"), T("X   "), 4, 3, 0}},
    {102, QI(2), Kind::fixed, {N("CUST"), T("X   "), 6, 1, 0x40}},
    {103, "", Kind::list, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {104, QN("ORDERS"), Kind::list, {9, 4, 5, 2, 6, 7, 8, 3, 9, 10}},
    {104, QN("SECRET"), Kind::list, {}, -21},
    {114, QN("CUSTOMERS"), Kind::list, {3, 0, 5, 0}},
    {114, QI(3), Kind::list, {9, 0, 0, 7, 0, 0, 0, 0, 0, 0}},
    {201, QN("ORDERS"), Kind::fixed, {-3}},
    {201, QN("ARCHIVE"), Kind::fixed, {5}},
    {201, QN("SECRET"), Kind::fixed, {}, -21},
    {-202, QN("ORDERS"), Kind::fixed, {N("ORDERS"), T("D   "), 72, 0, 0}},
    {-202, QN("REGIONS"), Kind::fixed, {N("REGIONS"), T("A   "), 2, 0, 0}},
    {203, "", Kind::list, {4, -1, -2, -3, 5}},
    {204, QN("CUST"), Kind::list, {3, -1, -3, 5}},
    {204, QN("NOTE"), Kind::list, {2, -3, 5}},
    {301, QN("ORDERS"), Kind::list, {2, 1, 2, 2, 3}},
    {301, QN("CUSTOMERS"), Kind::list, {1, 3, 2}},
    {301, QN("SECRET"), Kind::list, {}, -21},
    {302, QN("ORDERS"), Kind::fixed, {2, 1}},
    {302, QN("CUSTOMERS"), Kind::fixed, {2, 0}},
    {302, QN("REGIONS"), Kind::fixed, {3, 0}},
    {302, QN("ARCHIVE"), Kind::fixed, {0, 0}},
    {303, QN("ORDERS"), Kind::list, {2, 1, 2, 4, 2, 3, 0}},
    {303, QN("CUSTOMERS"), Kind::list, {1, 3, 2, 4}},
    {303, QN("REGIONS"), Kind::list, {1, 3, 3, 0}},
    {501, QN("BY-DAY"), Kind::fixed, {12}},
    {501, QI(11), Kind::fixed, {11}},
    {501, QI(10), Kind::fixed, {}, -21},
    {502, QN("BY-NAME"), Kind::fixed, {N("BY-NAME"), 1, 1, 10, Z(14)}},
    {502, QN("BY-DAY"), Kind::fixed, {N("BY-DAY"), 2, 4, 4, 2, 4, Z(12)}},
    {503, "", Kind::list, {2, 11, 12}},
    {504, QN("ORDERS"), Kind::list, {1, 12}},
    {504, QN("ARCHIVE"), Kind::list, {1, 11}},
    {504, QN("REGIONS"), Kind::list, {0}},
    {505, QN("BY-NAME"), Kind::list, {2, -1, 5}},
    {506, QN("BY-NAME"), Kind::fixed, {N("BY-NAME"), 0x10, 1, 1, 2, 10, 0, Z(28)}},
    {506, QN("BY-DAY"), Kind::fixed, {N("BY-DAY"), 0, 2, 4, 0, 4, 0, 2, 1, 4, 0, Z(24)}},
    {511, QF("ORDERS", "REMARKS"), Kind::fixed, {14}},
    {511, QF("ARCHIVE", "remarks"), Kind::fixed, {17}},
    {511, QF("", "REMARKS"), Kind::fixed, {}, -21},
    {511, QF("", "NAME"), Kind::fixed, {13}},
    {511, QF("", "TAGWORDS"), Kind::fixed, {16}},
    {511, QF("NOPE", "TAGWORDS"), Kind::fixed, {}, -21},
    {512,
     QF("ORDERS", "REMARKS"),
     Kind::fixed,
     {N("REMARKS"), 0, 11, 32, 1, 0, 0, 0, 2, 0, 9, 0, 30, 0, 10, 0, 8, 0, Z(24)}},
    {512, QF(";", "NOTE"), Kind::fixed, {N("NOTE"), 0, 0, 32, 1, 0, 0, 0, 1, 0, 9, 0, 30, 0, Z(28)}},
    {512,
     QF("ORDERS", "TAGWORDS"),
     Kind::fixed,
     {N("TAGWORDS"), 0, 0, 9, 3, 0, 0, 0, 1, 0, 10, 0, 12, 0, Z(28)}},
    {513, "", Kind::list, {5, 13, 14, 15, 16, 17}},
    {514, QN("ORDERS"), Kind::list, {3, 14, 15, 16}},
    {514, QN("REGIONS"), Kind::list, {0}},
    {514, QN("SECRET"), Kind::list, {}, -21},
    {515, QN("REMARKS"), Kind::partial, {2, -3, 5}},
    {515, QN("NOTE"), Kind::partial, {1, -3}},
    {515, QI(1), Kind::partial, {1, -1}},
    {515, QI(6), Kind::partial, {}, -21},
    {515, QI(17), Kind::partial, {1, 5}},
    {515, QN("TOTAL"), Kind::partial, {}, -21},
    {521, QN("ORDERS"), Kind::whole, {3, 1, 2, 0, 3, 14, 11, 15, 0, 16, 0}},
    {521, QN("CUSTOMERS"), Kind::whole, {1, 0, 0, 0, 1, 13, 0}},
    {521, QN("REGIONS"), Kind::whole, {}, -21},
    {522, QN("ORDERS"), Kind::partial, {2, 1, 3}},
    {522, QN("CUSTOMERS"), Kind::partial, {2, 1, 3}},
    {522, QN("ARCHIVE"), Kind::partial, {1, 5}},
    {522, QN("REGIONS"), Kind::partial, {0}},
    {523, "", Kind::partial, {2, 1, 5}},
    {602, QN("owner"), Kind::whole, {7, T(std::string("Ops\0", 4))}},
    {602, QN("REMARK"), Kind::whole, {3, T(std::string("info tests\0", 11))}},
    {602, QN("REMARKS"), Kind::whole, {}, -21},
    {999, QN("ORDERS"), Kind::fixed, {}, -31},
    {-203, "", Kind::fixed, {}, -31},
};

// Length reported for an answer: 602 reports its text length plus 8.
int32_t reported_length(const Case& c, const std::string& bytes) {
    // The 602 bytes are a 4-byte number, the text and a closing NUL, so taking off 5 leaves the
    // text length. "Ops" takes 8 bytes but is reported as 3 + 8 = 11, so the reported length must
    // not be used to compare buffer contents.
    return c.mode == 602 ? static_cast<int32_t>(bytes.size()) - 5 + 8 : static_cast<int32_t>(bytes.size());
}

// Qualifiers may carry bytes after a NUL, so the label stops at the first one; without a NUL,
// substr takes the whole string.
std::string case_name(const Case& c, int major, int order) {
    return "mode " + std::to_string(c.mode) + " qualifier '" + c.qual.substr(0, c.qual.find('\0')) +
           "' major " + std::to_string(major) + " order " + std::to_string(order);
}

// Buffers are filled with this value beforehand, so a byte that still holds it afterwards counts
// as not written.
constexpr uint8_t kFill = 0xEE;

TEST(InfoModes, EveryModeAnswersByteForByte) {
    // The same table is checked for both majors, so a case belongs here only if its answer is
    // equal for the two; answers that differ by major need a table with a major column.
    for (int major : {12, 10}) {
        InfoDatabase db(major, 1);
        ASSERT_TRUE(db.ready());
        for (int order : {IDB_LITTLE_ENDIAN, IDB_BIG_ENDIAN}) {
            // The byte order is a setting of the client library and not of one call, so it stays
            // in force for the calls that follow until it is set again.
            ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, static_cast<uint32_t>(order)), 0);
            for (const Case& c : kCases) {
                SCOPED_TRACE(case_name(c, major, order));
                // Starting from 7 shows that the library itself writes the zeros expected below;
                // with a zeroed array, untouched elements would pass.
                int32_t status[10] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
                // This call passes no buffer length, so the buffer simply has to be larger than
                // the longest answer in the table.
                std::vector<uint8_t> buf(400, kFill);
                int rc = idb_info(db.dbid(), c.qual.data(), c.mode, status, buf.data());
                // The low 12 bits hold 402 in either outcome. The open mode sits above them and is
                // checked further down for successful calls alone, hence the mask.
                EXPECT_EQ(status[5] & 0xFFF, 402);
                EXPECT_EQ(status[8], c.mode);
                // The OR is 0 only if the four elements are all 0.
                EXPECT_EQ(status[4] | status[6] | status[7] | status[9], 0);
                if (c.condition != 0) {
                    EXPECT_EQ(rc, -1);
                    EXPECT_EQ(status[0], c.condition);
                    // A call that ends in a condition must leave the caller's buffer untouched.
                    EXPECT_EQ(buf, std::vector<uint8_t>(400, kFill));
                    continue;
                }
                // The expected bytes are built in the caller's order, so numbers in the answer
                // have to arrive converted while text stays as it is.
                const std::string want = info_bytes(c.answer, order);
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(status[0], 0);
                EXPECT_EQ(status[2], 0);
                // Open mode 1 above the low 12 bits gives 4096 + 402 = 4498.
                EXPECT_EQ(status[5], 402 | 1 << 12);
                EXPECT_EQ(status[1], reported_length(c, want));
                EXPECT_EQ(std::string(buf.begin(), buf.begin() + want.size()), want);
                // The byte just after the answer must still be the fill value, which catches an
                // answer longer than expected even when its start agrees.
                EXPECT_EQ(buf[want.size()], kFill) << "written past the answer";
            }
        }
        // Restores the default, because the other tests compare with little-endian answers and do
        // not set the order themselves.
        ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, IDB_LITTLE_ENDIAN), 0);
    }
}

// Bytes written into a buffer of `length` bytes that is too short for the answer.
size_t written_when_short(Kind kind, int32_t length) {
    // A list keeps just its 4-byte count and a partial answer as many whole 4-byte numbers as fit,
    // so 11 bytes keep 8. The other two kinds write nothing, whatever the length.
    switch (kind) {
    case Kind::list:
        return length >= 4 ? 4 : 0;
    case Kind::partial:
        return length >= 4 ? static_cast<size_t>(length / 4 * 4) : 0;
    default:
        return 0;
    }
}

TEST(InfoModes, BuffersTooShortGiveFiftyWithTheLengthNeeded) {
    InfoDatabase db(12, 1);
    ASSERT_TRUE(db.ready());
    for (const Case& c : kCases) {
        if (c.condition != 0)
            continue;
        const std::string want = info_bytes(c.answer, IDB_LITTLE_ENDIAN);
        const int32_t needed = reported_length(c, want);
        // Tries the exact length, one byte less, and two lengths too small for even a single
        // 4-byte number.
        for (int32_t length : {needed, needed - 1, 3, 1}) {
            if (length < 1 || length > needed)
                continue;
            SCOPED_TRACE(case_name(c, 12, 1234) + " length " + std::to_string(length));
            int32_t status[10] = {};
            std::vector<uint8_t> buf(400, kFill);
            // Unlike idb_info, this call takes the buffer length, which makes short buffers
            // testable. The real buffer stays at 400 bytes, so a write past the stated length
            // lands in memory the test can inspect.
            int rc = idb__info(db.dbid(), c.qual.data(), c.mode, status, buf.data(), length);
            // The limit is the reported length, not the bytes written: 602 for OWNER writes 8
            // bytes but is refused at length 10, because 11 is reported.
            if (length == needed) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(std::string(buf.begin(), buf.begin() + want.size()), want);
                continue;
            }
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(status[0], 50);
            // Condition 50 comes with the full length needed, so a caller can repeat the call with
            // a buffer of that size.
            EXPECT_EQ(status[1], needed);
            // Here the element is plain 402, without the open mode that a successful call adds.
            EXPECT_EQ(status[5], 402);
            // For example, mode 515 on REMARKS needs 12 bytes; at length 11 the first two numbers,
            // 8 bytes, are kept, and byte 8 must still be the fill value.
            const size_t kept = written_when_short(c.kind, length);
            EXPECT_EQ(std::string(buf.begin(), buf.begin() + kept), want.substr(0, kept));
            EXPECT_EQ(buf[kept], kFill) << "wrote " << kept << " bytes or more";
        }
    }
}

// The full list is a count and ten item numbers, 11 times 4 or 44 bytes. With room for 4, the
// count 10 is stored and the next four bytes keep the fill value.
TEST(InfoModes, ItemListInAFourByteBufferKeepsTheCount) {
    InfoDatabase db(12, 1);
    int32_t status[10] = {};
    uint8_t buf[8] = {0, 0, 0, 0, kFill, kFill, kFill, kFill};
    EXPECT_EQ(idb__info(db.dbid(), nullptr, 103, status, buf, 4), -1);
    EXPECT_EQ(status[0], 50);
    EXPECT_EQ(status[1], 44);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), info_bytes({10, T("\xEE\xEE\xEE\xEE")}, 1234));
}

// A negative length must count as too small, not as a huge unsigned size: not even the list's
// count may be written.
TEST(InfoModes, NegativeLengthFitsNothing) {
    InfoDatabase db(12, 1);
    int32_t status[10] = {};
    uint8_t buf[4] = {kFill, kFill, kFill, kFill};
    EXPECT_EQ(idb__info(db.dbid(), nullptr, 103, status, buf, -8), -1);
    EXPECT_EQ(status[0], 50);
    EXPECT_EQ(buf[0], kFill);
}

// No database is opened here, yet the status is still filled in: the condition, 402 without an
// open mode, and the mode that was asked for.
TEST(InfoModes, UnknownDatabaseIsRefused) {
    int32_t status[10] = {};
    int32_t buf[4] = {};
    EXPECT_EQ(idb_info(0x6FFFFFFF, nullptr, 103, status, buf), -1);
    EXPECT_EQ(status[0], -11);
    EXPECT_EQ(status[5], 402);
    EXPECT_EQ(status[8], 103);
}

} // namespace
