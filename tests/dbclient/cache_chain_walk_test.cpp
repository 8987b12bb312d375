// The read-ahead cache never changes what a program reads: every chain of every master entry,
// walked by a key read of the entry and chained reads of each detail set on a path to it, gives
// the same records with block reads on as with ZV_DBCACHE=0, over the demo database and over a
// detail with sorted chains on two paths, in both byte orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cache_test_util.h"
#include "dbclient/schema/root_global.h"

namespace {

// Two manual masters and a detail whose chains along both paths are sorted, long enough that
// blocks are read on each.
const char* kTwoPathSchema = R"(user * write
item CUST X4
item PROD X6
item DAY  I2
item QTY  I1
set CUSTOMERS manual
  items CUST
  key CUST
set PRODUCTS manual
  items PROD
  key PROD
set SALES detail
  items CUST PROD DAY QTY
  path CUST to CUSTOMERS sort DAY
  path PROD to PRODUCTS sort QTY
)";

void write_two_path_db(const vrex_test::TempDir& root) {
    std::filesystem::create_directory(root.file("SALES"));
    root.write("SALES/schema", kTwoPathSchema);
    root.write("SALES/CUSTOMERS.data", "C1\nC2\nC3\nC4\n");
    root.write("SALES/PRODUCTS.data", "P1\nP2\nP3\n");
    std::string sales;
    for (int i = 0; i < 40; ++i) // days and quantities out of insertion order, so sorting shows
        sales += "C" + std::to_string(1 + i % 3) + "|P" + std::to_string(1 + i % 2 + (i > 30)) + "|" +
                 std::to_string((i * 37) % 50) + "|" + std::to_string((i * 11) % 17) + "\n";
    root.write("SALES/SALES.data", sales);
}

struct WalkCase {
    const char* name;
    bool demo; // the demo database, else the two-path fixture
    bool big;  // server byte order 4321
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

// The first read where two walks part, as a readable message ("" when they agree).
std::string first_difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(none)", w = i < want.size() ? want[i] : "(none)";
        if (g != w)
            return "read " + std::to_string(i) + " (set:condition:record:bytes): cached " + g + ", plain " +
                   w;
    }
    return "";
}

class CacheChainWalk : public ::testing::TestWithParam<WalkCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(idb__init(), 0);
        if (GetParam().demo) {
            root_path_ = std::string(VREX_SOURCE_DIR) + "/demo";
            db_ = "ORDERS";
        } else {
            write_two_path_db(root_);
            root_path_ = root_.path();
            db_ = "SALES";
        }
        ASSERT_TRUE(srv_.start(ZVDBSRV_PATH, {"--root", root_path_, "--capabilities", "0x210", "--byte-order",
                                              GetParam().big ? "4321" : "1234"}));
    }
    void TearDown() override { cache_test::set_dbcache(nullptr); }

    // Every master entry (read serially), then its key read, then each detail set on a path to
    // its master walked by mode 5 to the end of the chain: one line per read.
    std::vector<std::string> walk(bool cached) {
        cache_test::set_dbcache(cached ? nullptr : "0");
        std::vector<std::string> out;
        int32_t st[10] = {};
        const int db = idb_open((srv_.address() + "/" + db_).c_str(), "", 1, st);
        EXPECT_GT(db, 0) << st[0];
        if (db <= 0)
            return out;
        const uint32_t dbid = static_cast<uint32_t>(db);
        const idb_global* g = idb__find_context(dbid)->global;
        EXPECT_EQ(idb__find_context(dbid)->cache != nullptr, cached);
        std::vector<uint8_t> rec(1 << 16);
        auto line = [&](int set, const int32_t* s, int len) {
            std::string l = std::to_string(set) + ":" + std::to_string(s[0]) + ":" + std::to_string(s[3]);
            if (s[0] == 0)
                l += ":" + vrex_test::hex_bytes(std::vector<unsigned char>(rec.begin(), rec.begin() + len));
            return l;
        };
        for (int m = 0; m < g->set_cnt; ++m) {
            const idb_set& master = g->sets[static_cast<size_t>(m)];
            if (master.type == 'D')
                continue;
            const int32_t mno = m + 1;
            const idb_item& key =
                g->items[static_cast<size_t>(master.items[static_cast<size_t>(master.key_item)])];
            const size_t key_at = static_cast<size_t>(master.offsets[static_cast<size_t>(master.key_item)]);
            std::vector<std::vector<uint8_t>> keys;
            idb_close(dbid, &mno, 3, st);
            while (idb_get(dbid, &mno, 2, st, "@", rec.data(), nullptr) == 0)
                keys.emplace_back(rec.begin() + static_cast<long>(key_at),
                                  rec.begin() +
                                      static_cast<long>(key_at + size_t(key.size) * size_t(key.count)));
            for (const auto& k : keys) {
                idb_get(dbid, &mno, 7, st, "@", rec.data(), k.data());
                out.push_back("key " + line(mno, st, master.rec_len));
                for (const idb_path& p : master.path) {
                    const int32_t dno = p.set + 1;
                    const int len = g->sets[static_cast<size_t>(p.set)].rec_len;
                    for (int n = 0; n < 1000; ++n) {
                        idb_get(dbid, &dno, 5, st, "@", rec.data(), nullptr);
                        out.push_back(line(dno, st, len));
                        if (st[0] != 0)
                            break;
                    }
                }
            }
        }
        idb_close(dbid, nullptr, 1, st);
        return out;
    }

    vrex_test::TempDir root_{"chainwalk"};
    std::string root_path_, db_;
    vrex_test::ZvdbsrvProcess srv_;
};

} // namespace

TEST_P(CacheChainWalk, BlocksGiveTheRecordsPlainReadsGive) {
    const std::vector<std::string> plain = walk(false);
    ASSERT_GT(plain.size(), 20u);
    const std::vector<std::string> cached = walk(true);
    EXPECT_EQ(first_difference(cached, plain), "");
    // The walk did read blocks (3/21): otherwise it would compare plain reads with plain reads.
    const char* block_request = GetParam().big ? "00 03 00 15" : "03 00 15 00";
    size_t blocks = 0;
    for (const std::string& f : srv_.captured())
        blocks += f.size() > 29 && f.compare(18, 11, block_request) == 0;
    EXPECT_GT(blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Databases, CacheChainWalk,
                         ::testing::Values(WalkCase{"DemoLittle", true, false},
                                           WalkCase{"DemoBig", true, true},
                                           WalkCase{"TwoPathsLittle", false, false},
                                           WalkCase{"TwoPathsBig", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });
