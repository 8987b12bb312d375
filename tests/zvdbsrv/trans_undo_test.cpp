// Undo of record writes through before-images: a table of write sequences (chains in sort and
// insertion order, automatic masters coming and going, records moving between chains, puts at
// numbers beyond the end, master writes) taken back newest first must leave the store exactly as
// an untouched twin holding the same records: every slot, every chain's order and links, chain
// counts, the reuse order of free slots, what the observer was told, and the full-text index
// kept through it, which must answer as one built afresh from the restored records.
// An image whose sets others have written since is refused and changes nothing.
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "store_test_util.h"
#include "zvdbsrv/ftindex_db.h"
#include "zvdbsrv/trans_image.h"

namespace {

struct Op {
    char what; // p put (recno: at, 0 any free slot), u update, d delete
    int set;
    uint32_t recno;
    const char* line;
};

// A store with its own cursor, a mirror of what its observer was told and a full-text index
// kept through it.
struct Twin {
    std::unique_ptr<ZvStore> store;
    ZvCursor cur;
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> mirror;
    ZvFtDatabase ft;

    explicit Twin(const ZvSchema& schema)
        : store(std::make_unique<ZvStore>(schema)), cur(store->new_cursor()), ft(schema) {
        store->set_observer([this](int set, uint32_t recno, const uint8_t* rec) {
            if (rec == nullptr)
                mirror.erase({set, recno});
            else
                mirror[{set, recno}].assign(rec, rec + store->record_length(set));
            ft.record_changed(set, recno, rec);
        });
    }
};

// The records each word of the test's texts (and each prefix search) finds.
std::string ft_answers(const ZvFtDatabase& ft) {
    std::ostringstream o;
    const ZvFtIndex* index = ft.field(kOrders, 0);
    if (index == nullptr)
        return "no index";
    o << index->word_count() << " words;";
    for (const char* w :
         {"RED", "APPLE", "GREEN", "KIWI",  "BLUE", "PLUM", "SOUR",  "LIME",  "RIPE", "PEAR", "NEW",
          "ONE", "FAR",   "AWAY",  "AGAIN", "LAST", "OLD",  "AFTER", "LATER", "A@",   "@E",   "@I@"}) {
        ZvFtTerm term;
        if (!zv_ft_parse_term(w, term))
            continue;
        o << " " << w << ":";
        for (uint32_t r : index->match(term))
            o << r << ",";
    }
    return o.str();
}

class TxUndo : public StoreFixture {
  protected:
    int32_t apply(Twin& t, const Op& op) {
        const std::vector<uint8_t> r = op.line ? rec(op.set, op.line) : std::vector<uint8_t>();
        uint32_t got = 0;
        if (op.what == 'p')
            return t.store->put(t.cur, op.set, r.data(), op.recno, got);
        t.store->resync(t.cur, op.set, op.recno);
        return op.what == 'u' ? t.store->update(t.cur, op.set, r.data()) : t.store->remove(t.cur, op.set);
    }

    // The records of the base database, with a free slot in each set.
    void fill(Twin& t) {
        const Op base[] = {
            {'p', kCustomers, 0, "A1|Ann"},
            {'p', kCustomers, 0, "B2|Bob"},
            {'p', kCustomers, 0, "C3|Cy"},
            {'p', kOrders, 0, "1|A1|20|1|red apple"},
            {'p', kOrders, 0, "2|A1|10|1|green kiwi"},
            {'p', kOrders, 0, "1|A1|20|1|blue plum"},
            {'p', kOrders, 0, "3|C3|5|1|sour lime"},
            {'p', kOrders, 0, "1|C3|7|1|ripe pear"},
            {'d', kOrders, 2, nullptr},
            {'d', kCustomers, 2, nullptr},
        };
        for (const Op& op : base)
            ASSERT_EQ(apply(t, op), 0) << op.what << " " << op.recno;
    }

    // Everything a client can observe: each record number read directly (condition, bytes, chain
    // count or links), and each master entry's chain walked both ways.
    static std::string dump(ZvStore& st) {
        ZvCursor c = st.new_cursor();
        std::ostringstream o;
        for (int set : {kCustomers, kOrdNos, kOrders}) {
            for (uint32_t n = 1; n <= 12; ++n) {
                ZvRead r;
                const int32_t cond = st.get(c, set, ZV_GET_DIRECTED, n, nullptr, 0, r);
                o << set << ":" << n << "=" << cond;
                if (cond != 0 || r.data == nullptr) {
                    o << "\n";
                    continue;
                }
                o << " [" << r.chain_count << " " << r.prev << " " << r.next << "] ";
                for (int i = 0; i < st.record_length(set); ++i)
                    o << static_cast<int>(r.data[i]) << ",";
                o << "\n";
                if (set == kOrders)
                    continue;
                const std::string key(reinterpret_cast<const char*>(r.data), 4); // both keys lead the record
                ZvCursor w = st.new_cursor();
                ZvRead k;
                o << "  key read "
                  << st.get(w, set, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>(key.data()), 4, k);
                for (int mode : {ZV_GET_CHAIN_FWD, ZV_GET_CHAIN_BACK}) {
                    ZvRead d;
                    o << " |";
                    while (st.get(w, kOrders, mode, 0, nullptr, 0, d) == 0)
                        o << " " << d.recno;
                }
                o << "\n";
            }
        }
        return o.str();
    }

    // The observer's mirror must hold exactly the live records.
    static void expect_mirror(Twin& t) {
        std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> live;
        for (int set : {kCustomers, kOrdNos, kOrders})
            for (uint32_t n = 1; n <= 12; ++n)
                if (const uint8_t* r = t.store->record(set, n))
                    live[{set, n}].assign(r, r + t.store->record_length(set));
        EXPECT_EQ(t.mirror, live);
    }
};

TEST_F(TxUndo, RestoredStoreMatchesItsUntouchedTwin) {
    const struct {
        const char* what;
        std::vector<Op> ops;
    } cases[] = {
        {"put with a new automatic master, tying on the sorted chain",
         {{'p', kOrders, 0, "9|A1|20|1|new one"}}},
        {"delete from the middle of an insertion-order chain", {{'d', kOrders, 3, nullptr}}},
        {"delete of an automatic master's last detail", {{'d', kOrders, 4, nullptr}}},
        {"update moving a record to another chain", {{'u', kOrders, 1, "1|C3|6|1|red apple"}}},
        {"update moving within a sorted chain", {{'u', kOrders, 3, "1|A1|1|1|blue plum"}}},
        {"update changing the automatic master", {{'u', kOrders, 4, "4|C3|5|1|sour lime"}}},
        {"update of text only", {{'u', kOrders, 5, "1|C3|7|1|old pear"}}},
        {"put at a number beyond the end", {{'p', kOrders, 9, "5|A1|1|1|far away"}}},
        {"master put, update and delete",
         {{'p', kCustomers, 0, "D4|Dee"},
          {'u', kCustomers, 1, "A1|Annie"},
          {'p', kCustomers, 0, "E5|Eve"},
          {'d', kCustomers, 4, nullptr}}},
        {"many writes on the same chains",
         {{'d', kOrders, 3, nullptr},
          {'p', kOrders, 0, "1|A1|20|1|again"},
          {'u', kOrders, 5, "2|A1|15|1|ripe pear"},
          {'d', kOrders, 1, nullptr},
          {'p', kOrders, 0, "2|C3|1|1|last"},
          {'d', kOrders, 4, nullptr}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Twin a(schema), b(schema);
        fill(a);
        fill(b);
        const std::string base = dump(*a.store);
        ASSERT_EQ(base, dump(*b.store));
        std::vector<std::unique_ptr<ZvStoreImage>> images;
        for (const Op& op : k.ops) {
            images.push_back(std::make_unique<ZvStoreImage>());
            a.store->attach_image(images.back().get());
            ASSERT_EQ(apply(a, op), 0) << op.what << " " << op.recno;
            a.store->attach_image(nullptr);
        }
        ASSERT_NE(dump(*a.store), base);
        for (auto it = images.rbegin(); it != images.rend(); ++it)
            EXPECT_TRUE(a.store->restore_image(**it));
        EXPECT_EQ(dump(*a.store), base);
        expect_mirror(a);
        ZvFtDatabase fresh(schema);
        fresh.load(*a.store);
        EXPECT_EQ(ft_answers(a.ft), ft_answers(fresh));
        EXPECT_EQ(ft_answers(a.ft), ft_answers(b.ft));
        // Free slots are reused in the same order afterwards.
        for (const Op& op : {Op{'p', kCustomers, 0, "F6|Fay"}, Op{'p', kOrders, 0, "7|F6|3|1|after"},
                             Op{'p', kOrders, 0, "1|A1|20|1|later"}}) {
            EXPECT_EQ(apply(a, op), 0);
            EXPECT_EQ(apply(b, op), 0);
        }
        EXPECT_EQ(dump(*a.store), dump(*b.store));
        expect_mirror(a);
    }
}

TEST_F(TxUndo, ImageOfSetsWrittenSinceIsRefused) {
    Twin a(schema);
    fill(a);
    ZvStoreImage image;
    a.store->attach_image(&image);
    ASSERT_EQ(apply(a, {'p', kOrders, 0, "9|A1|20|1|mine"}), 0);
    a.store->attach_image(nullptr);
    ASSERT_EQ(apply(a, {'p', kOrders, 0, "9|A1|20|1|theirs"}), 0); // another connection's write
    const std::string now = dump(*a.store);
    EXPECT_FALSE(a.store->restore_image(image));
    EXPECT_EQ(dump(*a.store), now);
    expect_mirror(a);
}

} // namespace
