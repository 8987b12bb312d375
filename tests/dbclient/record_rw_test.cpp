// idb_get, idb_put, idb_update, idb_delete, idb_ftcgetw and idb__info202 against zvdbsrv: every
// get mode, the client's refusals in their fixed order, the server's conditions, both server
// byte orders, and read-only opens.
#include <functional>

#include "record_test_util.h"
#include "support/param_name.h"

// Runs the client's record calls against a server process loaded with the fixture's three
// customers and three orders. The calls share state through the open database, so their order
// matters: a read or put leaves a current record that update, delete and mode 1 reads then work
// on, and a key read on CUSTOMERS sets up the chain that mode 5 reads of ORDERS follow. Results
// are checked through status_, where [0] holds the condition, [3] the record number and, after a
// failure, [5] and [8] name the intrinsic and its mode.
class RecordOrders : public RecordTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordOrders, ReadsEveryModeAndWritesRoundTrip) {
    ASSERT_TRUE(start({"--byte-order", GetParam()}));
    const int db = open();
    ASSERT_GT(db, 0) << status_[0];
    CustomerRec c;
    OrderRec o;
    // Serial both ways over the customers (record 3 is a free slot).
    std::vector<int32_t> seen;
    while (idb_get(db, "CUSTOMERS", 2, status_, "@", &c, nullptr) == 0)
        seen.push_back(status_[3]);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(status_[0], 11);
    // Key read: chain count in [5].
    const CustomerRec ann = customer("ANN", "");
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, ann.cust), 0);
    EXPECT_EQ(status_[3], 1);
    EXPECT_EQ(status_[5], 2);
    EXPECT_EQ(std::string(c.name, 8), "Ann     ");
    // Its chain in DAY order, with the links in [7] and [9].
    struct Link {
        int32_t recno, prev, next, day;
    };
    std::vector<Link> chain;
    while (idb_get(db, "ORDERS", 5, status_, "@", &o, nullptr) == 0)
        chain.push_back({status_[3], status_[7], status_[9], o.day});
    ASSERT_EQ(chain.size(), 2u);
    // Record 2 comes first although it was loaded second, because its day 10 sorts before record
    // 1's day 30.
    EXPECT_EQ(chain[0].recno, 2);
    EXPECT_EQ(chain[0].day, 10);
    EXPECT_EQ(chain[0].next, 1);
    EXPECT_EQ(chain[1].prev, 2);
    EXPECT_EQ(chain[1].day, 30);
    EXPECT_EQ(status_[0], 15);
    // Directed reads and their conditions; a missing record is 17.
    uint32_t n = 4;
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &n), 0);
    EXPECT_EQ(std::string(c.cust, 4), "CY  ");
    // Three ways to miss: 0 lies before the first record, 3 is the free slot and 9 lies past the
    // end.
    for (uint32_t bad : {0u, 3u, 9u}) {
        EXPECT_EQ(idb_get(db, "CUSTOMERS", 4, status_, "@", &c, &bad), bad == 0   ? 12
                                                                       : bad == 3 ? 17
                                                                                  : 13)
            << bad;
    }
    // Put, re-read (mode 1), update, delete; numbers and characters survive both byte orders.
    OrderRec w = order(-7, "BOB", 123456, -2, "blue plum");
    ASSERT_EQ(idb_put(db, "ORDERS", 1, status_, "@", &w), 0);
    const int32_t recno = status_[3];
    OrderRec back;
    ASSERT_EQ(idb_get(db, "ORDERS", 1, status_, "@", &back, nullptr), 0);
    EXPECT_EQ(status_[3], recno);
    // Comparing whole records works because OrderRec is packed to 26 bytes, with no padding whose
    // contents could differ.
    EXPECT_EQ(std::memcmp(&back, &w, sizeof w), 0);
    w.qty = 9;
    ASSERT_EQ(idb_update(db, "ORDERS", 1, status_, "@", &w), 0);
    ASSERT_EQ(idb_get(db, "ORDERS", 4, status_, "@", &back, &recno), 0);
    EXPECT_EQ(back.qty, 9);
    ASSERT_EQ(idb_delete(db, "ORDERS", 1, status_), 0);
    EXPECT_EQ(idb_get(db, "ORDERS", 1, status_, "@", &back, nullptr), 17);
    // Put at a given record number (mode 3): the number leads the buffer.
    struct {
        uint32_t at;
        // CustomerRec holds only characters, so no gap follows the 4-byte number and the record
        // starts at offset 4.
        CustomerRec rec;
    } at3 = {3, customer("DEE", "Dee")};
    ASSERT_EQ(idb_put(db, "CUSTOMERS", 3, status_, "@", &at3), 0);
    EXPECT_EQ(status_[3], 3);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RecordOrders, ::testing::Values("1234", "4321"), vrex_test::ParamName());

TEST_F(RecordTest, ServerConditions) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    CustomerRec c = customer("ANN", "Again");
    EXPECT_EQ(idb_put(db, "CUSTOMERS", 1, status_, "@", &c), 43);
    // Delete takes no key, so ANN must be made current first. The delete then gives 44 because two
    // orders still belong to ANN.
    ASSERT_EQ(idb_get(db, "CUSTOMERS", 7, status_, "@", &c, c.cust), 0);
    EXPECT_EQ(idb_delete(db, "CUSTOMERS", 1, status_), 44);
    OrderRec o = order(5, "ZZZ", 1, 1, "x");
    EXPECT_EQ(idb_put(db, "ORDERS", 1, status_, "@", &o), 17); // no such customer
    EXPECT_EQ(status_[5], 407);
    EXPECT_EQ(status_[8], 1);
    // The automatic master follows its details.
    o = order(77, "CY", 1, 1, "x");
    ASSERT_EQ(idb_put(db, "ORDERS", 1, status_, "@", &o), 0);
    // Saved now because the next call overwrites status_; the directed read before the delete
    // needs it.
    const uint32_t put_at = static_cast<uint32_t>(status_[3]);
    int32_t ord = 77;
    int32_t key[1] = {ord};
    EXPECT_EQ(idb_get(db, "ORDNOS", 7, status_, "@", &ord, key), 0);
    EXPECT_EQ(status_[5], 1); // one order in its chain
    ASSERT_EQ(idb_get(db, "ORDERS", 4, status_, "@", &o, &put_at), 0);
    ASSERT_EQ(idb_delete(db, "ORDERS", 1, status_), 0);
    EXPECT_EQ(idb_get(db, "ORDNOS", 7, status_, "@", &ord, key), 17);
    // Get modes the server does not know come back as -31 from the server.
    EXPECT_EQ(idb_get(db, "CUSTOMERS", 8, status_, "@", &c, nullptr), -31);
    EXPECT_EQ(status_[5], 405);
    EXPECT_EQ(status_[8], 8);
    // Chained reads need a chain: none yet on a fresh open.
    const int fresh = open(9);
    ASSERT_GT(fresh, 0);
    // The key reads above went through db. Chain state belongs to one open, so fresh has nothing
    // to follow in either direction.
    EXPECT_EQ(idb_get(fresh, "ORDERS", 5, status_, "@", &o, nullptr), 15);
    EXPECT_EQ(idb_get(fresh, "ORDERS", 6, status_, "@", &o, nullptr), 15);
}

TEST_F(RecordTest, ClientRefusalsInFixedOrder) {
    ASSERT_TRUE(start());
    const int db = open();
    const int ro = open(9);
    ASSERT_GT(db, 0);
    ASSERT_GT(ro, 0);
    CustomerRec c = customer("NEW", "n");
    OrderRec o{};
    int32_t ord = 1;
    struct Call {
        const char* what;
        std::function<int()> call;
        int32_t cond;
        int intrinsic;
        int mode;
    };
    // Rows with two faults pin down which check wins: deleting from NOSET with mode 2 gives -31
    // for the mode, not -21 for the set, and a put to ORDNOS on the read-only open gives -24 for
    // the automatic master, not -14 for the open mode.
    const Call calls[] = {
        {"get bad dbid", [&] { return idb_get(999, "CUSTOMERS", 2, status_, "@", &c, nullptr); }, -11, 405,
         2},
        {"get bad set", [&] { return idb_get(db, "NOSET", 2, status_, "@", &c, nullptr); }, -21, 405, 2},
        {"get key on detail", [&] { return idb_get(db, "ORDERS", 7, status_, "@", &o, &ord); }, -31, 405, 7},
        {"put bad mode", [&] { return idb_put(db, "CUSTOMERS", 2, status_, "@", &c); }, -31, 407, 2},
        {"put automatic master, even read-only", [&] { return idb_put(ro, "ORDNOS", 1, status_, "@", &ord); },
         -24, 407, 1},
        {"put manual master read-only open", [&] { return idb_put(ro, "CUSTOMERS", 1, status_, "@", &c); },
         -14, 407, 1},
        {"put read-only set", [&] { return idb_put(db, "RATES", 1, status_, "@", &c); }, -23, 407, 1},
        {"update bad mode", [&] { return idb_update(db, "CUSTOMERS", 3, status_, "@", &c); }, -31, 406, 3},
        {"update read-only open", [&] { return idb_update(ro, "CUSTOMERS", 1, status_, "@", &c); }, -14, 406,
         1},
        {"delete bad mode before set", [&] { return idb_delete(db, "NOSET", 2, status_); }, -31, 408, 2},
        {"delete bad set", [&] { return idb_delete(db, "NOSET", 1, status_); }, -21, 408, 1},
        {"delete automatic master", [&] { return idb_delete(db, "ORDNOS", 1, status_); }, -24, 408, 1},
        {"delete read-only set", [&] { return idb_delete(db, "RATES", 1, status_); }, -23, 408, 1},
    };
    for (const Call& k : calls) {
        // Filling status_ with 777 makes leftovers visible: the zeros expected in [4], [6], [7]
        // and [9] must have been written by the refusal itself.
        for (int i = 0; i < 10; ++i)
            status_[i] = 777;
        EXPECT_EQ(k.call(), -1) << k.what;
        EXPECT_EQ(status_[0], k.cond) << k.what;
        EXPECT_EQ(status_[5], k.intrinsic) << k.what;
        EXPECT_EQ(status_[8], k.mode) << k.what;
        EXPECT_EQ(status_[4] | status_[6] | status_[7] | status_[9], 0) << k.what;
        EXPECT_EQ(idb__last_status, k.cond) << k.what;
    }
}

TEST_F(RecordTest, SetInformationFromTheServer) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    // Eight bytes longer than the 32-byte reply, so the fill value still found at buf[32] shows
    // where writing stopped.
    uint8_t buf[40];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(idb__info202(db, "ORDERS", status_, buf, 16), -1);
    EXPECT_EQ(status_[0], 50);
    EXPECT_EQ(status_[1], 32);
    EXPECT_EQ(buf[0], 0xEE); // nothing written
    EXPECT_EQ(idb__info202(db, "NOSET", status_, buf, 0), -1);
    EXPECT_EQ(status_[0], -21);
    // A length of 0 sets no limit here: the full 32 bytes arrive, where a length of 16 was refused
    // with the needed size in status_[1].
    ASSERT_EQ(idb__info202(db, "ORDERS", status_, buf, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 20), "ORDERS          D   ");
    int32_t v[3];
    std::memcpy(v, buf + 20, sizeof v);
    EXPECT_EQ(v[0], static_cast<int32_t>(sizeof(OrderRec)));
    EXPECT_EQ(v[2], 3); // records held
    EXPECT_EQ(buf[32], 0xEE);
    EXPECT_EQ(status_[5], 402);
    EXPECT_EQ(status_[8], 202);
}

TEST_F(RecordTest, FullTextWordsThroughGetModes) {
    ASSERT_TRUE(start({"--capabilities", "0x4010"}));
    const int db = open();
    ASSERT_GT(db, 0);
    OrderRec o;
    uint32_t one = 1;
    ASSERT_EQ(idb_get(db, "ORDERS", 4, status_, "@", &o, &one), 0);
    std::vector<std::string> words;
    char word[32];
    // Mode 28 is carried out as a word read, so status_ reports intrinsic 452 with mode 1 instead
    // of 405 with mode 28.
    while (idb_get(db, "ORDERS", 28, status_, "@", word, nullptr) == 0) {
        EXPECT_EQ(status_[5], 452);
        EXPECT_EQ(status_[8], 1);
        words.emplace_back(word, static_cast<size_t>(status_[1]));
    }
    EXPECT_EQ(status_[0], 11);
    // The list covers the notes of all three orders, although only record 1 was read. It is sorted
    // and holds each word once: RED and APPLE both occur in two notes.
    EXPECT_EQ(words, (std::vector<std::string>{"APPLE", "GREEN", "KIWI", "RED"}));
    // Running off the end left the position on RED, so one step back gives KIWI, and the next one
    // below gives GREEN.
    ASSERT_EQ(idb_get(db, "ORDERS", 29, status_, "@", word, nullptr), 0);
    EXPECT_EQ(std::string(word, static_cast<size_t>(status_[1])), "KIWI");
    // A short buffer takes the word's start only; bad modes never reach the server.
    char small[3];
    ASSERT_EQ(idb_ftcgetw(db, 2, status_, small, 3), 0);
    EXPECT_EQ(std::string(small, 3), "GRE");
    EXPECT_EQ(idb_ftcgetw(db, 3, status_, word, 32), -1);
    EXPECT_EQ(status_[0], -31);
}

TEST_F(RecordTest, FullTextWordsNeedTheCapability) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    char word[32];
    // The server was started without the capabilities setting of the previous test, so the call
    // fails with S_REMOTE and the detail is in status_[9].
    EXPECT_EQ(idb_ftcgetw(db, 1, status_, word, 32), -1);
    EXPECT_EQ(status_[0], S_REMOTE);
    EXPECT_EQ(status_[9], -10);
}
