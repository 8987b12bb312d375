// Records through a server that keeps its characters in HP Roman-8: X and U items arrive in the
// caller's ISO 8859-1 and go back converted, while numbers and the record layout stay as they are.
#include "record_test_util.h"

TEST_F(RecordTest, CharacterItemsAreConvertedBetweenCharsets) {
    struct Restore { // the settings are process-wide: put them back however the test ends
        idb_settings saved = idb__settings();
        ~Restore() { idb__settings() = saved; }
    } restore;
    root_.write("SHOP/CUSTOMERS.data", "ANN|Ann\nBOB|Bob\nCAF|Caf\xC5\n"); // 0xC5: e acute in Roman-8
    ASSERT_TRUE(start({"--charset", "HPROMAN8"})) << vrex_test::read_file(srv_.dir().file("stderr"));
    ASSERT_EQ(idb_ctl(IDBCTL_SET_CHARSET, 1), 0);
    const int db = open();
    ASSERT_GT(db, 0) << status_[0];
    CustomerRec c;
    uint32_t three = 3;
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &three), 0);
    EXPECT_EQ(std::string(c.name, 4), "Caf\xE9"); // e acute in ISO 8859-1
    CustomerRec n = customer("NOE", "No\xEBl");   // e diaeresis: 0xEB in ISO 8859-1, 0xCD in Roman-8
    ASSERT_EQ(idb_put(db, "CUSTOMERS", 1, status_, "@", &n), 0);
    const uint32_t at = static_cast<uint32_t>(status_[3]);
    CustomerRec back;
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &back, &at), 0);
    EXPECT_EQ(std::memcmp(&back, &n, sizeof n), 0);
    // Read as a Roman-8 caller: the server holds the Roman-8 byte.
    ASSERT_EQ(idb_ctl(IDBCTL_SET_CHARSET, 0), 0);
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &back, &at), 0);
    EXPECT_EQ(std::string(back.name, 4), "No\xCDl");
}
