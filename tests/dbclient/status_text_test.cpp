// Status texts: every text of the condition, sub-text, DAEMON, REMOTE, server-failure and ISAM
// tables as a whole line, the intrinsic and mode prefix, the bracketed codes, unknown codes and
// cutting to the caller's buffer length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbclient/status/status_text.h"

namespace {

// One expected status line. The table rows go through text_of, which lays the four numbers out as
// a status array and returns the formatted text for comparison with the whole line; the other
// tests build their expected text themselves or call the formatter directly where the buffer or
// its length matters. Comparing whole lines pins prefix, wording and bracket together, so a
// changed text in the library needs its row changed too.
struct Case {
    int32_t cond, sub, intrinsic, mode;
    const char* line;
};

// Formats one status through the public call and returns the text. It also checks on every use
// that the call succeeds and that the reported length equals the length of the terminated string,
// so callers need to compare only the text.
std::string text_of(int32_t cond, int32_t sub, int32_t intrinsic, int32_t mode) {
    // The condition sits in element 0, the intrinsic in 5, the mode in 8 and the sub-code in 9.
    // The other elements hold 7, so a formatter that reads a wrong element tends to produce a
    // wrong line instead of passing on a zero.
    int32_t status[10] = {cond, 7, 7, 7, 7, intrinsic, 7, 7, mode, sub};
    char buf[IDB_STATUS_TEXT_AREA];
    // Filled with a visible character so the terminator has to be written by the call and is not
    // there by chance.
    std::memset(buf, 'x', sizeof buf);
    int32_t len = -1;
    EXPECT_EQ(idb_status_text(status, buf, &len), 0);
    EXPECT_EQ(static_cast<size_t>(len), std::strlen(buf));
    return buf;
}

// The bracket shows the sub-code for -54 and for the codes from -700 down, even when it is 0, as
// in [-812:0]; -55 uses it for the wording only. An intrinsic number is matched without the added
// 4096, while an unnamed one replaces the whole text. Location codes split into a group above the
// low byte and a number in it: 0x40C is group 4, BTE, and 0x0C = 12, giving BTE012, while the
// bracket keeps the full value in decimal, 1036.
const Case kCases[] = {
    // Lines named for the intrinsic and its mode.
    {-21, 0, 405, 1, "DBGET(1): Bad parameter value [-21]"},
    {-700, -6, 406, 2, "DBUPDATE(2): REMOTE: Problem during receive [-700:-6]"},
    {-31, 0, 403 + 4096, 5, "DBCLOSE(5): Bad mode [-31]"},
    {22, 0, 409, 3, "DBLOCK(3): Dataset locked [22]"},
    {33, 0, 423, 1, "DBCOMMIT(1): No transaction active [33]"},
    {-21, 0, 999, 1, "Inconsistent status information [-21]"},
    {-21, 0, 414, 1, "Inconsistent status information [-21]"},
    {-999, 0, 405, 1, "Unknown status code [-999:0]"},
    // Codes without intrinsic.
    {105, 0, 0, 0, "No chain head for path 5 [105]"},
    {100, 0, 0, 0, "No chain head for path 0 [100]"},
    {199, 0, 0, 0, "No chain head for path 99 [199]"},
    {200, 0, 0, 0, "Unknown status code [200]"},
    {-54, 5, 0, 0, "Invalid search argument (unmatched quote) [-54:5]"},
    {-54, 6, 0, 0, "Invalid search argument [-54:6]"},
    {-800, 100, 0, 0, "ISAM: #100: EDUPL [-800:100]"},
    {-800, 118, 0, 0, "ISAM: #118: EVIRTUAL [-800:118]"},
    {-999, 0, 0, 0, "Unknown status code [-999:0]"},
    {-60, 0, 0, 0, "Unknown status code [-60]"},
    {-900, -3, 0, 0, "Unknown status code [-900:-3]"},
    {-700, 0, 0, 0, "Unknown status code [-700:0]"},
    {-807, 12, 0, 0, "LOCK: Internal failure (12) [-807:12]"},
    // Condition texts.
    {-1, 0, 0, 0, "Unable to open database [-1]"},
    {-2, 0, 0, 0, "Database in use [-2]"},
    {-3, 0, 0, 0, "User name not recognized [-3]"},
    {-4, 0, 0, 0, "Password does not match [-4]"},
    {-5, 0, 0, 0, "Permission denied [-5]"},
    {-10, 0, 0, 0, "No empty database slot [-10]"},
    {-11, 0, 0, 0, "Bad database id [-11]"},
    {-12, 0, 0, 0, "Conflicting lock request on write attempt [-12]"},
    {-14, 0, 0, 0, "Database opened in readonly mode [-14]"},
    {-21, 0, 0, 0, "Bad parameter value [-21]"},
    {-23, 0, 0, 0, "No write access to data set [-23]"},
    {-24, 0, 0, 0, "Bad write attempt on automatic master [-24]"},
    {-31, 0, 0, 0, "Bad mode [-31]"},
    {-35, 0, 0, 0, "A deadlock condition has been detected [-35]"},
    {-52, 0, 0, 0, "Item not an accessible search item [-52]"},
    {-55, 0, 0, 0, "No search result [-55]"},
    {-91, 0, 0, 0, "Incompatible database version [-91]"},
    {-92, 0, 0, 0, "Database requires creation [-92]"},
    {-94, 0, 0, 0, "Database may be corrupt [-94]"},
    {-95, 0, 0, 0, "No master set entry for current detail [-95]"},
    {-96, 0, 0, 0, "Corrupt pointer value detected [-96]"},
    {-120, 0, 0, 0, "Not enough memory to perform DBLOCK [-120]"},
    {-122, 0, 0, 0, "Descriptor list bad [-122]"},
    {-123, 0, 0, 0, "Illegal relational operator [-123]"},
    {-124, 0, 0, 0, "Descriptor too short [-124]"},
    {-125, 0, 0, 0, "Bad set name/number [-125]"},
    {-126, 0, 0, 0, "Bad item name/number [-126]"},
    {-127, 0, 0, 0, "Attempt to lock using a compound item [-127]"},
    {-128, 0, 0, 0, "Bad descriptor length for numeric item [-128]"},
    {-134, 0, 0, 0, "Two descriptors conflict [-134]"},
    {-135, 0, 0, 0, "Second lock not with wait option [-135]"},
    {-136, 0, 0, 0, "descriptor length exceeds maximum [-136]"},
    {-137, 0, 0, 0, "qualifier parameter of wrong type [-137]"},
    {-812, 0, 0, 0, "Encrypted database not available [-812:0]"},
    {11, 0, 0, 0, "End of file reached [11]"},
    {12, 0, 0, 0, "Directed beginning of file [12]"},
    {13, 0, 0, 0, "Directed end of file [13]"},
    {15, 0, 0, 0, "End of chain reached [15]"},
    {17, 0, 0, 0, "No current record or record/key not found [17]"},
    {18, 0, 0, 0, "Broken chain [18]"},
    {20, 0, 0, 0, "Database locked or contains locks [20]"},
    {22, 0, 0, 0, "Dataset locked [22]"},
    {23, 0, 0, 0, "Entries locked within set [23]"},
    {24, 0, 0, 0, "Item conflicts with current locks [24]"},
    {25, 0, 0, 0, "Entry or entries already locked [25]"},
    {27, 0, 0, 0, "Relational operator type conflict [27]"},
    {32, 0, 0, 0, "Transaction nesting exceeds maximum [32]"},
    {33, 0, 0, 0, "No transaction active [33]"},
    {34, 0, 0, 0, "Server transaction level out of sync [34]"},
    {36, 0, 0, 0, "Timeout occured during execution [36]"},
    {41, 0, 0, 0, "Cant alter search item [41]"},
    {43, 0, 0, 0, "Duplicate key value [43]"},
    {44, 0, 0, 0, "Can't delete master with non-empty chains [44]"},
    {50, 0, 0, 0, "Insufficient user buffer [50]"},
    {53, 0, 0, 0, "Bad argument type [53]"},
    {80, 0, 0, 0, "Set not created/not online [80]"},
    {94, 0, 0, 0, "Corrupt data base opened in mode 8 [94]"},
    // Sub-texts.
    {-54, 4, 0, 0, "Invalid search argument (syntax error) [-54:4]"},
    {-54, 7, 0, 0, "Invalid search argument (bad range) [-54:7]"},
    {-54, 8, 0, 0, "Invalid search argument (bad number) [-54:8]"},
    {-54, 9, 0, 0, "Invalid search argument (bad relop) [-54:9]"},
    {-54, 10, 0, 0, "Invalid search argument (not available) [-54:10]"},
    {-54, 12, 0, 0, "Invalid search argument (no soundex) [-54:12]"},
    {-54, 16, 0, 0, "Invalid search argument (bad item) [-54:16]"},
    {-55, 13, 0, 0, "No search result (no last result) [-55]"},
    {-55, 14, 0, 0, "No search result (no undo) [-55]"},
    {-55, 15, 0, 0, "No search result (incompatible result) [-55]"},
    {-55, 4, 0, 0, "No search result [-55]"},
    // DAEMON.
    {-900, -1, 0, 0, "DAEMON: Bad parameter [-900:-1]"},
    {-900, -2, 0, 0, "DAEMON: Internal error [-900:-2]"},
    {-900, -10, 0, 0, "DAEMON: No more sessions [-900:-10]"},
    {-900, -11, 0, 0, "DAEMON: No more database may be accessed [-900:-11]"},
    {-900, -12, 0, 0, "DAEMON: Database not found or not accessible [-900:-12]"},
    {-900, -13, 0, 0, "DAEMON: No more database access [-900:-13]"},
    {-900, -14, 0, 0, "DAEMON: Conflicting open mode [-900:-14]"},
    {-900, -15, 0, 0, "DAEMON: No more locks [-900:-15]"},
    {-900, -16, 0, 0, "DAEMON: Secondary lock with odd mode [-900:-16]"},
    {-900, -17, 0, 0, "DAEMON: No more files [-900:-17]"},
    {-900, -20, 0, 0, "DAEMON: Concurrent lock exists [-900:-20]"},
    {-900, -30, 0, 0, "DAEMON: Database is on remote filesystem [-900:-30]"},
    {-900, -31, 0, 0, "DAEMON: No permission to open the database [-900:-31]"},
    // REMOTE.
    {-700, -2, 0, 0, "REMOTE: Unable to connect server [-700:-2]"},
    {-700, -3, 0, 0, "REMOTE: Init failed [-700:-3]"},
    {-700, -4, 0, 0, "REMOTE: Argument buffer overflow [-700:-4]"},
    {-700, -5, 0, 0, "REMOTE: Problem during send [-700:-5]"},
    {-700, -6, 0, 0, "REMOTE: Problem during receive [-700:-6]"},
    {-700, -7, 0, 0, "REMOTE: Inconsistent ROOT structures detected [-700:-7]"},
    {-700, -8, 0, 0, "REMOTE: Inconsistent buffer size detected [-700:-8]"},
    {-700, -9, 0, 0, "REMOTE: Unknown server identifier [-700:-9]"},
    {-700, -10, 0, 0, "REMOTE: Server does not have required capabilities [-700:-10]"},
    {-700, -11, 0, 0, "REMOTE: Thread lock/unlock failed [-700:-11]"},
    // Server failures: location codes and numbered details.
    {-801, -1, 0, 0, "Storage handler failure: ** unknown ** [-801:-1]"},
    {-801, 0x005, 0, 0, "Storage handler failure: VOLE005 [-801:5]"},
    {-802, 0x1FF, 0, 0, "Node operation failed: VOLR255 [-802:511]"},
    {-803, 0x40C, 0, 0, "FixRec operation failed: BTE012 [-803:1036]"},
    {-804, 0x921, 0, 0, "BTree operation failed: SCR033 [-804:2337]"},
    {-805, 0xE07, 0, 0, "Catalog failure: ??007 [-805:3591]"},
    {-805, 0x302, 0, 0, "Catalog failure: VOL?002 [-805:770]"},
    {-806, 13, 0, 0, "OS operation failed: errno 13 [-806:13]"},
    {-808, 4, 0, 0, "Server management failure: MGMT 4 [-808:4]"},
    {-809, 4, 0, 0, "Internal IMAGE failure:  [-809:4]"},
    {-810, 2, 0, 0, "Server replication call failed: REPL 2 [-810:2]"},
    {-811, 9, 0, 0, "Server SECURE API call failed: SECAPI 9 [-811:9]"},
    {-813, 1, 0, 0, "FTS operation failed:  [-813:1]"},
};

TEST(StatusText, LinesForConditions) {
    // A mismatch does not stop the loop, so one run reports all wrong lines, each with its
    // condition and sub-code.
    for (const Case& c : kCases)
        EXPECT_EQ(text_of(c.cond, c.sub, c.intrinsic, c.mode), c.line)
            << "condition " << c.cond << " sub " << c.sub;
}

TEST(StatusText, IsamNamesInOrder) {
    // The position is the code: entry i belongs to 100 + i, so EBADFILE at index 5 is 105. A name
    // inserted in the middle would shift all later ones.
    const char* names[] = {"EDUPL",   "ENOTOPEN", "EBADARG",  "EBADKEY",  "ETOOMANY", "EBADFILE", "ENOTEXCL",
                           "ELOCKED", "EKEXISTS", "EPRIMKEY", "EENDFILE", "ENOREC",   "ENOCURR",  "EFLOCKED",
                           "EFNAME",  "ENOLOK",   "EBADMEM",  "EBADCOLL", "EVIRTUAL"};
    for (int i = 0; i < 19; ++i) {
        std::string want =
            "ISAM: #" + std::to_string(100 + i) + ": " + names[i] + " [-800:" + std::to_string(100 + i) + "]";
        EXPECT_EQ(text_of(-800, 100 + i, 0, 0), want);
    }
}

// Sub-codes without a name of their own are taken as system error numbers. 119 is the first one
// after the ISAM names, which end at 118; under -700 a positive number gets the system text, while
// the negative ones in the table above have REMOTE texts.
TEST(StatusText, SystemTextsForErrorNumbers) {
    char sys[256];
    // The expected wording is asked from the system at run time, so the test does not depend on
    // one C library's messages. This needs the GNU strerror_r, which returns the text as a
    // pointer, possibly not into sys; copying it into a string keeps it valid when sys is used
    // again.
    std::string t119 = strerror_r(119, sys, sizeof sys);
    EXPECT_EQ(text_of(-800, 119, 0, 0), "ISAM: #119: " + t119 + " [-800:119]");
    std::string t111 = strerror_r(111, sys, sizeof sys);
    EXPECT_EQ(text_of(-700, 111, 407, 1), "DBPUT(1): REMOTE: #111: " + t111 + " [-700:111]");
}

TEST(StatusText, SuccessIsEmpty) {
    // Intrinsic 405, mode 1 and sub-code 9 are set on purpose: with condition 0 none of them may
    // produce a prefix or a bracket.
    int32_t status[10] = {0, 1, 2, 3, 4, 405, 6, 7, 1, 9};
    // Starts with old text, so the call has to empty the buffer and not merely leave it alone.
    char buf[IDB_STATUS_TEXT_AREA] = "old";
    int32_t len = -1;
    EXPECT_EQ(idb_status_text(status, buf, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(buf, "");
}

// Uses the inner function, which takes the buffer length that the public call has no argument for.
TEST(StatusText, CutToBufferLength) {
    int32_t status[10] = {-21, 0, 0, 0, 0, 405, 0, 0, 1, 0};
    // The length includes the terminator. The full line has 35 characters, so 36 is the smallest
    // length that keeps it whole, 10 leaves the 9 characters of the prefix and 1 leaves room for
    // the terminator alone. Length 0 means no cutting, so the caller's buffer must then be large
    // enough for the whole line; the 64 bytes below are.
    struct {
        size_t length;
        const char* want;
    } cases[] = {{10, "DBGET(1):"},
                 {1, ""},
                 {36, "DBGET(1): Bad parameter value [-21]"},
                 {0, "DBGET(1): Bad parameter value [-21]"}};
    for (const auto& c : cases) {
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        int32_t len = -1;
        EXPECT_EQ(idb__status_text(status, buf, c.length, &len), 0);
        EXPECT_STREQ(buf, c.want) << "length " << c.length;
        // The reported length is that of the text after cutting, not of the line it was cut from.
        EXPECT_EQ(static_cast<size_t>(len), std::strlen(c.want));
    }
}

TEST(StatusText, LongestLinesFitTheArea) {
    // Every combination of intrinsic, class and the longest sub-code numbers stays within 255.
    const int32_t conds[] = {-900, -700, -800, -801, -806, -807, -811, -54, 100, -137};
    // The extremes give the longest decimal numbers, and INT32_MIN is also the value that cannot
    // be negated in 32 bits. 118 and 119 lie on either side of the change from ISAM names to
    // system texts.
    const int32_t subs[] = {INT32_MIN, INT32_MAX, -1, 0, 118, 119};
    for (int32_t c : conds)
        for (int32_t s : subs) {
            // INT32_MIN as the mode puts 11 characters between the parentheses of a prefix, so the
            // longest mode and the longest sub-code can meet in one line.
            std::string t = text_of(c, s, 410, INT32_MIN);
            // Strictly less, because the area must hold the terminator as well.
            EXPECT_LT(t.size(), IDB_STATUS_TEXT_AREA);
            EXPECT_FALSE(t.empty());
        }
}

} // namespace
