// The key offers of comparisons over the string key wrappers, as the recording optimiser sees
// them: the key column, operator, flags and prefix length of each offer for each FROM entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expr/optim/occ_tree.h"
#include "expr/support/engine_doubles.h"

namespace {

struct OfferCase {
    const char* expr; // t1.s, t2.s: string columns of FROM entries 1 and 2
    int occ;
    const char* want; // "op key value [occs] flags prefix", or "" for no offer
};

TEST(StringKeyOffers, ThroughComparisons) {
    const OfferCase cases[] = {
        {"t1.s UCASE 'ABC' =", 1, "9 t1.s 'ABC' [] 0x12 -1"},
        {"'abc' t1.s LCASE =", 1, "9 t1.s 'abc' [] 0x12 -1"},
        {"t1.s 3 LEFT 'abc' =", 1, "9 t1.s 'abc' [] 0xa 3"},
        {"t1.s 3 LEFT 'abc' >=", 1, "14 t1.s 'abc' [] 0xa 3"},
        {"t1.s 1 3 SUBSTRING 'abc' =", 1, "9 t1.s 'abc' [] 0xa 3"},
        {"t1.s 3 LEFT UCASE 'ABC' =", 1, "9 t1.s 'ABC' [] 0x1a 3"},
        {"t1.s UCASE 3 LEFT 'ABC' =", 1, "9 t1.s 'ABC' [] 0x1a 3"},
        {"t1.s 5 LEFT 3 LEFT 'abc' =", 1, "9 t1.s 'abc' [] 0xa 3"},
        {"t1.s UCASE t2.s UCASE =", 1, "9 t1.s UCASE(t2.s!NULL) [2] 0x12 -1"},
        {"t1.s UCASE t2.s UCASE =", 2, "9 t2.s UCASE(t1.s!NULL) [1] 0x12 -1"},
        {"t1.s 2 3 SUBSTRING 'bc' =", 1, ""},
        {"t1.s 0 LEFT '' =", 1, ""},
        {"t1.s 3 LEFT 'abc' =", 2, ""},
        {"t1.s RTRIM 'a' =", 1, ""},
        {"t1.s 3 RIGHT 'abc' =", 1, ""},
    };
    expr_test::SubqueryDouble query;
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(std::string(c.expr) + " for entry " + std::to_string(c.occ));
        ExprPtr root = expr_test::occ_tree(c.expr);
        ASSERT_NE(root, nullptr);
        query.candidates.clear();
        bool offered = root->Optimize(query.spec(), IdxHdl{c.occ});
        std::string got;
        for (const expr_test::OfferedCandidate& o : query.candidates) {
            std::string occs;
            for (const IdxHdl& h : o.key.occs)
                occs += (occs.empty() ? "" : ",") + std::to_string(h.occ);
            char flags[16];
            std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(o.key.flags));
            got += std::to_string(o.key.op) + " " + o.key.KeyName() + " " + expr_test::occ_text(o.key.value) +
                   " [" + occs + "] " + flags + " " + std::to_string(o.key.prefix_len);
        }
        EXPECT_EQ(offered, *c.want != '\0');
        EXPECT_EQ(got, c.want);
    }
}

} // namespace
