// Sorting temporary tables: key order of every type with NULLs and directions, duplicate removal
// (also between different rows whose hashes collide), the key length limit, the record limit,
// failures of the files, and the memory bound of a sort far larger than it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/query/tmp_file.h"
#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"

namespace {

using tmp_test::Column;
using tmp_test::TmpDirTest;

// Fixture of the sort tests. A table is laid out with AddDataField and AddKeyPart, opened by
// SortInit, filled by SortRecord and then read with SortNext and LoadRecord, in that order. The
// columns carry values both ways: SortRecord takes the row from them and LoadRecord writes it
// back, so a test sets them anew for each row and reads them before the next.
class SortTableTest : public TmpDirTest {
  protected:
    // Reads every record left, loading it into the columns, as texts joined by '|'.
    static std::vector<std::string> ReadAll(TmpTable& t, const std::vector<Column*>& cols) {
        std::vector<std::string> rows;
        int rc;
        // Stops at any nonzero code; the check after the loop accepts only Q_NOTFOUND as the end
        // of the records.
        while ((rc = t.SortNext()) == 0) {
            EXPECT_EQ(t.LoadRecord(0), 0);
            std::string row;
            for (Column* c : cols)
                row += (row.empty() ? "" : "|") + c->Text();
            rows.push_back(row);
        }
        EXPECT_EQ(rc, Q_NOTFOUND);
        return rows;
    }
};

TEST_F(SortTableTest, CompareIndexByTypeNullAndDirection) {
    struct Case {
        FieldType type;
        int desc;
        // Values: "null" or a number / text.
        const char* a;
        const char* b;
        int want;
    };
    // Null lies below every value, even the smallest Timestamp, and a descending part turns that
    // round as well: null against 1 gives -1 ascending and 1 descending. A NaN compares equal to a
    // number.
    const Case cases[] = {
        {FldType_String, 0, "abc", "abd", -1},
        {FldType_String, 0, "abc", "abc", 0},
        {FldType_String, 0, "ab", "abc", -1},
        {FldType_String, 1, "abc", "abd", 1},
        {FldType_Int, 0, "-5", "3", -1},
        {FldType_Int, 0, "-2147483648", "2147483647", -1},
        {FldType_Int, 1, "-5", "3", 1},
        {FldType_Double, 0, "2.5", "-1", 1},
        {FldType_Double, 0, "nan", "1", 0},
        {FldType_Date, 0, "86400", "172800", -1},
        {FldType_Time, 0, "3600", "60", 1},
        {FldType_Timestamp, 0, "-9999999999", "4102444800", -1},
        {FldType_Int, 0, "null", "1", -1},
        {FldType_Int, 1, "null", "1", 1},
        {FldType_Int, 0, "1", "null", 1},
        {FldType_String, 0, "null", "null", 0},
        {FldType_Double, 1, "null", "null", 0},
        {FldType_Timestamp, 0, "null", "-9223372036854775808", -1},
        {FldType_Timestamp, 1, "-9223372036854775808", "null", -1},
        {FldType_Int, 1, "-2147483648", "null", -1},
        {FldType_Date, 1, "86400", "86400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The width of 5 matters to the String cases only; Column ignores it for other types.
        Column col(c.type, 5);
        TmpTable t;
        ASSERT_EQ(t.AddKeyPart(&col, c.desc), 0);
        int size = t.key_parts[0].size;
        // One byte more than the part's size, for the null flag in front of the value. Both
        // buffers start zeroed in each case, so nothing from an earlier case can decide a
        // comparison.
        std::vector<uint8_t> a(static_cast<size_t>(size) + 1), b(a.size());
        for (auto [text, buf] : {std::pair{c.a, &a}, std::pair{c.b, &b}}) {
            std::string v = text;
            if (v == "null")
                col.SetNull();
            else if (c.type == FldType_String)
                col.SetText(v);
            else if (c.type == FldType_Int)
                col.SetInt(static_cast<int32_t>(std::stoll(v)));
            else if (c.type == FldType_Double)
                col.SetDouble(v == "nan" ? std::nan("") : std::stod(v));
            else
                col.SetTime(std::stoll(v));
            // PutValue writes at this offset, so each key starts at the front of its own buffer.
            uint64_t off = 0;
            VAL_ENTRY::PutValue(col.Result(), buf->data(), &off, static_cast<uint64_t>(size));
        }
        EXPECT_EQ(TmpTable::CompareIndex(a.data(), b.data(), size + 1, &t), c.want);
        // The sort's numbers of the keys order them as the comparison does, or tie.
        if (TmpTable::IndexPrefixes(c.type)) {
            // A prefix may tie where the full keys differ, because the comparison can still decide
            // then. It may not order two keys the other way round.
            uint64_t pa = TmpTable::IndexPrefix(a.data(), &t);
            uint64_t pb = TmpTable::IndexPrefix(b.data(), &t);
            // Keys that compare equal need equal prefixes, or sorting by prefix would separate
            // them.
            if (c.want == 0) {
                EXPECT_EQ(pa, pb);
            } else if (pa != pb) {
                EXPECT_EQ(pa < pb ? -1 : 1, c.want);
            }
        }
    }
}

TEST_F(SortTableTest, BytesPastTheKeyPartsDecideLast) {
    Column col(FldType_Int);
    TmpTable t;
    col.SetInt(4);
    ASSERT_EQ(t.AddKeyPart(&col, 1), 0);
    // Flag byte, 4 as a little-endian int, then four bytes that belong to no key part. The int is
    // equal in both, so the tail decides: 4 against 5 gives -1. The tail compares ascending even
    // though the key part is descending.
    uint8_t a[9] = {0, 4, 0, 0, 0, 1, 2, 3, 4};
    uint8_t b[9] = {0, 4, 0, 0, 0, 1, 2, 3, 5};
    EXPECT_EQ(TmpTable::CompareIndex(a, b, 9, &t), -1);
    EXPECT_EQ(TmpTable::CompareIndex(b, a, 9, &t), 1);
    EXPECT_EQ(TmpTable::CompareIndex(a, a, 9, &t), 0);
}

TEST_F(SortTableTest, OrdersBySeveralKeysWithNullsAndDirections) {
    Column n(FldType_Int), s(FldType_String, 8);
    TmpTable t;
    n.SetInt(0);
    s.SetText("");
    ASSERT_EQ(t.AddDataField(&n), 0);
    ASSERT_EQ(t.AddDataField(&s), 0);
    ASSERT_EQ(t.AddKeyPart(&n, 0), 0);
    ASSERT_EQ(t.AddKeyPart(&s, 1), 0);
    ASSERT_EQ(t.SortInit(0), 0);
    const std::pair<const char*, const char*> rows[] = {
        {"2", "b"}, {"null", "x"}, {"1", "null"}, {"2", "null"}, {"1", "a"}, {"2", "c"}, {"null", "null"}};
    for (auto [num, text] : rows) {
        std::string v = num;
        v == "null" ? n.SetNull() : n.SetInt(std::stoi(v));
        std::string w = text;
        w == "null" ? s.SetNull() : s.SetText(w);
        ASSERT_EQ(t.SortRecord(), 0);
    }
    EXPECT_EQ(t.count, 7u);
    // n ascends, so its nulls come first; s descends, so within one n its null comes last. For n =
    // 2 that gives c, b, NULL.
    std::vector<std::string> want = {"NULL|x", "NULL|NULL", "1|a", "1|NULL", "2|c", "2|b", "2|NULL"};
    EXPECT_EQ(ReadAll(t, {&n, &s}), want);
    EXPECT_EQ(t.SortNext(), Q_NOTFOUND);
    // Seven short rows stay below the limits, so the sort creates no file.
    EXPECT_EQ(tmpfile_counter(), 0u);
}

TEST_F(SortTableTest, EmptySortIsNotFound) {
    Column n(FldType_Int);
    n.SetInt(1);
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&n), 0);
    ASSERT_EQ(t.AddKeyPart(&n, 0), 0);
    ASSERT_EQ(t.SortInit(1), 0);
    // No row was added between SortInit and this call; an empty sort ends like one that was read
    // to its end, and leaves the same code in q_status.
    EXPECT_EQ(t.SortNext(), Q_NOTFOUND);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

TEST_F(SortTableTest, DistinctRemovesEveryDuplicateAlsoBetweenCollidingHashes) {
    // Two different one-field records with the same FNV-1a hash: without order keys their sort
    // keys are equal, so they interleave in any order within one run of equal keys.
    std::unordered_map<uint32_t, int32_t> seen;
    int32_t x = 0, y = 0;
    // The fixed seed gives the same colliding pair in every run. With 32-bit hashes a pair turns
    // up after roughly 80,000 draws on average.
    std::mt19937 gen(1);
    for (;;) {
        auto i = static_cast<int32_t>(gen());
        // Laid out like the table's one-field record, flag byte then value, so that the hashes
        // equal those the table computes.
        uint8_t rec[5] = {Expr_NOT_NULL};
        std::memcpy(rec + 1, &i, 4);
        auto [it, fresh] = seen.emplace(tmp_fnv1a(rec, 5), i);
        // The generator can also draw the same number twice; that has the same hash too but is a
        // duplicate, not a collision.
        if (!fresh && it->second != i) {
            x = it->second;
            y = i;
            break;
        }
    }
    ASSERT_NE(x, y);

    Column v(FldType_Int);
    v.SetInt(0);
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&v), 0);
    ASSERT_EQ(t.SortInit(1), 0);
    // With no key part the sort key is just the four-byte hash, so x and y are indistinguishable
    // to the sort.
    EXPECT_EQ(t.idxlen, 4);
    // The mixed order matters: comparing a record with just the one before it would let x, y, x
    // through as three rows.
    for (int32_t r : {x, y, x, y, y, x, x, y}) {
        v.SetInt(r);
        ASSERT_EQ(t.SortRecord(), 0);
    }
    std::vector<std::string> got = ReadAll(t, {&v});
    // Which of the two comes first is not fixed, so the result is put in text order.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {std::to_string(std::min(x, y)), std::to_string(std::max(x, y))};
    // Text order can differ from the numeric order of min and max: 9 comes before 10 as a number,
    // after it as text.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(SortTableTest, DistinctWithOrderAcrossSpilledRuns) {
    // Lowered before SortInit so that 6000 rows overflow memory and equal rows land in different
    // runs; duplicates then have to be found while the runs are merged.
    tmp_test::lower_limits(4096, 4096, 8192);
    Column k(FldType_Int), s(FldType_String, 12);
    k.SetInt(0);
    s.SetText("");
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&s), 0);
    ASSERT_EQ(t.AddDataField(&k), 0);
    ASSERT_EQ(t.AddKeyPart(&k, 1), 0);
    ASSERT_EQ(t.SortInit(1), 0);
    std::map<int, std::set<std::string>> want_rows;
    for (int i = 0; i < 6000; i++) {
        // 97 and 5 share no factor, so all 485 pairs of key and text occur, each 12 or 13 times in
        // 6000 rows.
        int key = (i * 7919) % 97;
        std::string text = "t" + std::to_string(i % 5);
        k.SetInt(key);
        s.SetText(text);
        want_rows[key].insert(text);
        ASSERT_EQ(t.SortRecord(), 0);
    }
    // Proves that the sort really spilled; without it the test could pass in memory.
    EXPECT_GT(tmpfile_counter(), 2u);
    std::vector<std::string> want;
    // The key part is descending while the map ascends, hence the walk from the back.
    for (auto it = want_rows.rbegin(); it != want_rows.rend(); ++it)
        for (const std::string& text : it->second)
            want.push_back(text + "|" + std::to_string(it->first));
    std::vector<std::string> got = ReadAll(t, {&s, &k});
    // Within one key the order of different rows is free.
    ASSERT_EQ(got.size(), want.size());
    // Sorts each stretch of rows with the same key by text, which is the order the sets gave in
    // want. Keys are not moved, so a wrong key order still fails.
    for (size_t i = 0; i < got.size();) {
        // The text from '|' on is the key; the column s comes first in each row.
        std::string key = got[i].substr(got[i].find('|'));
        size_t j = i;
        while (j < got.size() && got[j].substr(got[j].find('|')) == key)
            j++;
        std::sort(got.begin() + static_cast<long>(i), got.begin() + static_cast<long>(j));
        i = j;
    }
    EXPECT_EQ(got, want);
}

TEST_F(SortTableTest, KeyLengthLimit) {
    // With its flag byte a string of 1023 makes a key of 1024 bytes, which is accepted; 1024 makes
    // 1025, which is refused.
    for (int width : {1023, 1024}) {
        SCOPED_TRACE(width);
        Column s(FldType_String, width);
        s.SetText("x");
        for (bool group : {false, true}) {
            TmpTable t;
            std::vector<EXPR_UNARY_CALC*> none;
            ASSERT_EQ(t.AddDataField(&s), 0);
            ASSERT_EQ(t.AddKeyPart(&s, 0), 0);
            if (group)
                t.SetupExprList(&none);
            int rc = group ? t.GroupInit(1) : t.SortInit(1);
            EXPECT_EQ(rc, width == 1023 ? 0 : Q_TOOBIG);
            if (rc == 0) {
                // The sort that removes duplicates appends a four-byte hash to the key, giving
                // 1028. The limit therefore applies to the key parts without the hash.
                EXPECT_EQ(t.idxlen, group ? 1024 : 1028);
            }
        }
    }
}

TEST_F(SortTableTest, TooManyRecordsIsTooBig) {
    // Changes a limit shared by all tables; the fixture's TearDown puts it back.
    tmp_limits().max_records = 3;
    Column n(FldType_Int);
    n.SetInt(1);
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&n), 0);
    ASSERT_EQ(t.SortInit(0), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(t.SortRecord(), 0);
    EXPECT_EQ(t.SortRecord(), Q_TOOBIG);
    EXPECT_EQ(q_status, Q_TOOBIG);
    // The refused row is not counted.
    EXPECT_EQ(t.count, 3u);
}

TEST_F(SortTableTest, FileFailuresGiveFailedAndTheNextTableWorks) {
    struct Case {
        TmpOp op;
        uint32_t nth;
        const char* info;
    };
    // nth picks which call of the operation fails. The first calls hit the start of spilling or
    // reading; the later ones fail after many calls have succeeded, when more files and buffers
    // are held.
    const Case cases[] = {
        {TmpOp::Create, 1, "open_tmpfile: errno=5 ("}, {TmpOp::Create, 4, "open_tmpfile: errno=5 ("},
        {TmpOp::Write, 1, "fwrite: errno=5 ("},        {TmpOp::Write, 3000, "fwrite: errno=5 ("},
        {TmpOp::Read, 1, "fread: errno=5 ("},          {TmpOp::Read, 2500, "fread: "},
        {TmpOp::Seek, 1, "fseek: errno=5 ("},          {TmpOp::Seek, 6, "fseek: errno=5 ("},
    };
    tmp_test::lower_limits(4096, 4096, 8192);
    // Returns 0 when the sort was read to its end, otherwise the first error. The table is local,
    // so it is gone, files included, before the caller looks at the directory.
    auto run = [&](std::vector<std::string>* rows) {
        Column k(FldType_Int), v(FldType_Int);
        k.SetInt(0);
        v.SetInt(0);
        TmpTable t;
        EXPECT_EQ(t.AddDataField(&v), 0);
        EXPECT_EQ(t.AddKeyPart(&k, 0), 0);
        EXPECT_EQ(t.SortInit(0), 0);
        for (int i = 0; i < 2000; i++) {
            // 31 and 2000 share no factor, so each key occurs exactly once. The order of the rows
            // is then fully determined and two runs can be compared row by row.
            k.SetInt((i * 31) % 2000);
            v.SetInt(i);
            if (int rc = t.SortRecord())
                return rc;
        }
        int rc;
        while ((rc = t.SortNext()) == 0) {
            EXPECT_EQ(t.LoadRecord(0), 0);
            rows->push_back(v.Text());
        }
        return rc == Q_NOTFOUND ? 0 : rc;
    };
    std::vector<std::string> good;
    // The run without a failure comes first: it is the reference for the runs after each failure.
    ASSERT_EQ(run(&good), 0);
    ASSERT_EQ(good.size(), 2000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + "/" + std::to_string(c.nth));
        // Cleared so that the checks below see the message and code of this case, not of the one
        // before.
        q_info[0] = '\0';
        q_status = 0;
        tmpfile_fail_nth(c.op, c.nth);
        std::vector<std::string> rows;
        EXPECT_EQ(run(&rows), Q_FAILED);
        EXPECT_EQ(q_status, Q_FAILED);
        EXPECT_EQ(std::string(q_info).rfind(c.info, 0), 0u) << q_info;
        EXPECT_TRUE(Listing().empty());
        // Disarms the failure before the second run, which must give the reference rows again:
        // nothing of the failed table may linger.
        tmpfile_fail_nth(c.op, 0);
        rows.clear();
        EXPECT_EQ(run(&rows), 0);
        EXPECT_EQ(rows, good);
    }
}

TEST_F(SortTableTest, SortOfTenTimesTheBoundStaysWithinIt) {
    // Thresholds and bound scaled down by 16: 64 KB chunk and record files, 1 MiB bound.
    tmp_test::lower_limits(0x10000, 0x10000, 0x20000);
    const uint64_t bound = TMP_MEM_BOUND / 16;
    Column k(FldType_Int), s(FldType_String, 40);
    k.SetInt(0);
    s.SetText("");
    // Memory held before the table is taken off the peak below. The peak is reset here too, so
    // that earlier tests do not count.
    uint64_t base = tmp_mem_in_use();
    tmp_mem_reset_peak();
    {
        TmpTable t;
        ASSERT_EQ(t.AddDataField(&k), 0);
        ASSERT_EQ(t.AddDataField(&s), 0);
        ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
        ASSERT_EQ(t.SortInit(0), 0);
        // One row more than fills ten times the bound, computed from the record length so that it
        // holds if the layout changes.
        const int rows = static_cast<int>(10 * bound / static_cast<uint64_t>(t.reclen)) + 1;
        std::string text(40, 'r');
        for (int i = 0; i < rows; i++) {
            // The product needs 64 bits: already at i = 1 it is above the largest int32. The
            // remainder scatters the keys, so the rows do not arrive sorted.
            k.SetInt(static_cast<int32_t>((static_cast<int64_t>(i) * 2654435761LL) % 1000003));
            text[0] = static_cast<char>('a' + i % 26);
            s.SetText(text);
            ASSERT_EQ(t.SortRecord(), 0);
        }
        int rc, n = 0;
        // The smallest int, so the first key passes; equal neighbours are allowed since keys can
        // repeat.
        int32_t last = std::numeric_limits<int32_t>::min();
        while ((rc = t.SortNext()) == 0) {
            ASSERT_EQ(t.LoadRecord(0), 0);
            int32_t key = std::stoi(k.Text());
            ASSERT_LE(last, key);
            last = key;
            n++;
        }
        EXPECT_EQ(rc, Q_NOTFOUND);
        EXPECT_EQ(n, rows);
        EXPECT_GT(tmpfile_counter(), 10u);
    }
    EXPECT_LE(tmp_mem_peak() - base, bound);
    // Measured after the block has destroyed the table: all it took must have been given back.
    EXPECT_EQ(tmp_mem_in_use(), base);
}

} // namespace

TEST_F(SortTableTest, AValueOfAnotherTypeThanItsFieldIsRefused) {
    // A placeholder described by an INTEGER partner and bound as a DOUBLE makes a DOUBLE where the
    // table laid out four bytes: the row is refused, never written past its field.
    Column n(FldType_Int), k(FldType_Int);
    n.SetInt(1);
    k.SetInt(1);
    TmpTable t;
    ASSERT_EQ(t.AddDataField(&n), 0);
    ASSERT_EQ(t.AddKeyPart(&k, 0), 0);
    ASSERT_EQ(t.SortInit(0), 0);
    ASSERT_EQ(t.SortRecord(), 0);
    // Replaces the value only; n still describes itself as Int, which is what the table was laid
    // out from.
    VAL_ENTRY::SetResult(&n.result, FldType_Double, 2.5);
    EXPECT_EQ(t.SortRecord(), Q_OVERFLOW);
    EXPECT_EQ(q_status, Q_OVERFLOW);
    // n gets an Int again, so the second refusal can come only from the key part k.
    VAL_ENTRY::SetResult(&n.result, FldType_Int, 3);
    VAL_ENTRY::SetResult(&k.result, FldType_Double, 0.5);
    EXPECT_EQ(t.SortRecord(), Q_OVERFLOW);
}
