// Scan results in the caller's forms: a Roman-8 server in either byte order read by callers with
// either integer byte order and either charset. Characters of the selected elements are mapped
// run by run and numbers reversed element by element only where the forms differ; the record
// layout and the area's header words stay as they are.
#include "dbclient/control/settings.h"
#include "scan_test_util.h"

TEST_F(ScanTest, SelectedElementsArriveInTheCallersForms) {
    struct Restore { // the settings are process-wide: put them back however the test ends
        idb_settings saved = idb__settings();
        ~Restore() { idb__settings() = saved; }
    } restore;
    // Record 1 holds 0xC5 (e acute in Roman-8) in NAME, TAGS[0] and TITLE.
    root_.write("LIB/BOOKS.data",
                "B001|Sm\xC5th|-300|a\xC5,b,c|SF|Red \xC5 planet\nB002|smith|10|d|HIS|Kings of old\n");
    const struct {
        const char* server_order;
        int32_t caller_order;
        int caller_charset; // 1 ISO 8859-1, 0 Roman-8
        char accent;
    } cases[] = {
        {"1234", IDB_LITTLE_ENDIAN, 1, '\xE9'},
        {"4321", IDB_LITTLE_ENDIAN, 1, '\xE9'},
        {"1234", IDB_BIG_ENDIAN, 1, '\xE9'},
        {"4321", IDB_BIG_ENDIAN, 0, '\xC5'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server_order) + " " + std::to_string(c.caller_order) + " " +
                     std::to_string(c.caller_charset));
        ASSERT_TRUE(start({"--charset", "HPROMAN8", "--byte-order", c.server_order}));
        ASSERT_EQ(idb_ctl(IDBCTL_SET_CHARSET, c.caller_charset), 0);
        ASSERT_EQ(idb_ctl(IDBCTL_SET_BYTEORDER, c.caller_order), 0);
        const int db = open();
        ASSERT_GT(db, 0) << status_[0];
        // Window from NAME over 7 elements: NAME, N, TAGS[0] and TITLE (bits 0, 1, 2, 6).
        idb_scan_ctx* s = context(db, kBooks, 1, 7, {0x47});
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->rec_size, 10 + 4 + 4 + 30); // N is I2: 4 bytes
        std::memset(area_.data(), 0, 4);
        ASSERT_EQ(idb_scan_seq(s, kArea, area_.data()), 0) << idb__last_status;
        const ScanBlock b = block(s);
        ASSERT_EQ(b.count, 2u);
        EXPECT_EQ(b.size, 2u * (4 + 48));
        const std::string& d = b.entries[0].data;
        EXPECT_EQ(b.entries[0].recno, 1u);
        EXPECT_EQ(d.substr(0, 10), padded(std::string("Sm") + c.accent + "th", 10));
        // -300 is 0xFFFFFED4.
        const bool big = c.caller_order == IDB_BIG_ENDIAN;
        EXPECT_EQ(d.substr(10, 4), big ? "\xFF\xFF\xFE\xD4" : "\xD4\xFE\xFF\xFF");
        EXPECT_EQ(d.substr(14, 4), padded(std::string("a") + c.accent, 4));
        EXPECT_EQ(d.substr(18, 30), padded(std::string("Red ") + c.accent + " planet", 30));
        EXPECT_EQ(b.entries[1].data.substr(0, 10), padded("smith", 10));
        EXPECT_EQ(b.entries[1].data.substr(10, 4),
                  big ? std::string("\0\0\0\x0A", 4) : std::string("\x0A\0\0\0", 4));
        TearDown();
        scans_.clear();
        opened_.clear();
        srv_.stop();
    }
}
