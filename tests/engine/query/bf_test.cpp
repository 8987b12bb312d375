// Buffered record files: records in memory up to the limit, the move to a file at the first
// appended record past it (never on a rewrite), access in any order afterwards, and failures.
#include <cstring>
#include <string>
#include <vector>

#include "engine/query/bf.h"
#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"

namespace {

using tmp_test::TmpDirTest;

// Drives buffered record files through their life: filled in memory, moved to a temporary file by
// an append past the limit, then read and rewritten there. Records have a fixed length and are
// numbered from 1. They are accessed by copy with bf_write and bf_read, or in place with bf_peek
// and bf_poke. Failures are armed with tmpfile_fail_nth just before the operation that should hit
// them, and their texts are read from q_info and the trace.
constexpr uint32_t RECLEN = 100;

// Puts the digits of n at the front and fills the rest with the tag: record(17, 'b') is "17"
// followed by 98 times 'b'. A wrong record differs in its number, an outdated one in its tag.
std::vector<uint8_t> record(uint64_t n, char tag) {
    std::vector<uint8_t> r(RECLEN, static_cast<uint8_t>(tag));
    std::string s = std::to_string(n);
    std::copy(s.begin(), s.end(), r.begin());
    return r;
}

class BfTest : public TmpDirTest {
  protected:
    // Both ends are included. A failed ASSERT leaves only this helper, so the calling test runs
    // on.
    void WriteRange(bf* f, uint64_t from, uint64_t to, char tag) {
        for (uint64_t n = from; n <= to; n++)
            ASSERT_EQ(bf_write(f, n, record(n, tag).data(), __LINE__), 0) << n;
    }
    void ExpectRecord(bf* f, uint64_t n, char tag) {
        std::vector<uint8_t> got(RECLEN);
        ASSERT_EQ(bf_read(f, n, got.data(), __LINE__), 0) << n;
        EXPECT_EQ(got, record(n, tag)) << n;
    }
};

TEST_F(BfTest, DefaultLimitIsTheRecordFileThreshold) {
    BfPtr f = bf_new(RECLEN, 0, "sdat");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mem_limit, 0x100000u);
    EXPECT_EQ(bf_new(RECLEN, 0x200000, "gkey")->mem_limit, 0x200000u);
}

TEST_F(BfTest, MovesAtTheFirstAppendPastTheLimitOnly) {
    // 1 MB holds records 1..10485 of 100 bytes; record 10486 ends past it.
    BfPtr f = bf_new(RECLEN, 0, "sdat");
    // This uses 1,048,500 of the 1,048,576 bytes; the 76 left are too few for another record.
    WriteRange(f.get(), 1, 10485, 'a');
    EXPECT_EQ(f->file, nullptr);
    // The allocated size must keep to the limit too, not just the bytes in use.
    EXPECT_LE(f->alloc, 0x100000u);
    WriteRange(f.get(), 17, 17, 'b');
    WriteRange(f.get(), 10485, 10485, 'b');
    EXPECT_EQ(f->file, nullptr);
    {
        engine_test::TraceCapture trace("V3");
        WriteRange(f.get(), 10486, 10486, 'a');
        EXPECT_TRUE(trace.contains(" . bf_write: sdat: create tmp file [tmptbl:"));
    }
    ASSERT_NE(f->file, nullptr);
    EXPECT_EQ(f->data.data(), nullptr);
    // The temporary file is open at this point, yet the directory listing must not show it.
    EXPECT_TRUE(Listing().empty());

    WriteRange(f.get(), 10487, 12000, 'a');
    WriteRange(f.get(), 3, 3, 'c');         // rewrite in the file
    WriteRange(f.get(), 11000, 11000, 'c'); // and again past the old memory part
    // The order jumps back and forth on purpose. Records 17 and 10485 were rewritten in memory and
    // show that the move carried the new bytes; 2, 4, 10484 and 11001 show that rewriting a
    // neighbour left them alone.
    for (uint64_t n : {12000u, 1u, 3u, 17u, 10485u, 10486u, 11000u, 11001u, 2u, 4u, 10484u})
        ExpectRecord(f.get(), n, n == 3 || n == 11000 ? 'c' : (n == 17 || n == 10485 ? 'b' : 'a'));
    bf_close(&f);
    EXPECT_EQ(f, nullptr);
}

TEST_F(BfTest, FailuresReportTheirInfoTexts) {
    struct Case {
        TmpOp op;
        bool on_read;
        const char* info;
        const char* traced;
    };
    const Case cases[] = {
        {TmpOp::Create, false, "open_tmpfile: errno=5 (", "creating tmp file failed: fname="},
        {TmpOp::Write, false, "fwrite: errno=5 (", "bf_write failed: errno=5 ("},
        {TmpOp::Read, true, "fread: sdat rec=2/100, errno=5 (", "bf_read failed: sdat rec=2/100, errno=5 ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        BfPtr f = bf_new(RECLEN, 4096, "sdat");
        WriteRange(f.get(), 1, 40, 'a'); // 4000 bytes in memory
        q_info[0] = '\0';
        engine_test::TraceCapture trace("V0");
        // Record 41 would end at byte 4100, past the limit of 4096, so the write below creates the
        // file. Create and write failures must be armed before it, the read failure only after it
        // has succeeded.
        if (!c.on_read)
            tmpfile_fail_nth(c.op, 1);
        int rc = bf_write(f.get(), 41, record(41, 'a').data(), __LINE__);
        if (c.on_read) {
            ASSERT_EQ(rc, 0);
            tmpfile_fail_nth(c.op, 1);
            std::vector<uint8_t> got(RECLEN);
            // The fixed 77 stands in for a line number, so the trace can be checked for exactly
            // the line passed in.
            EXPECT_EQ(bf_read(f.get(), 2, got.data(), 77), -1);
            EXPECT_TRUE(trace.contains("[tmptbl:77]"));
            // The next access repositions and works.
            ExpectRecord(f.get(), 2, 'a');
        } else {
            EXPECT_EQ(rc, -1);
        }
        EXPECT_TRUE(trace.contains(c.traced)) << trace.text();
        // rfind with position 0 matches only at the start, so this is a prefix test. The expected
        // texts stop at the bracket, and what follows it is not compared.
        EXPECT_EQ(std::string(q_info).rfind(c.info, 0), 0u) << q_info;
        bf_close(&f);
        EXPECT_TRUE(Listing().empty());
    }
}

TEST_F(BfTest, PeekShowsTheRecordInPlaceInMemoryAndInTheFile) {
    BfPtr f = bf_new(RECLEN, 4096, "gkey");
    WriteRange(f.get(), 1, 40, 'a');
    // Copies the bytes out at once, and turns a null into an empty vector, which equals no record.
    auto peeked = [&](uint64_t n) {
        const uint8_t* p = bf_peek(f.get(), n, __LINE__);
        return p == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(p, p + RECLEN);
    };
    EXPECT_EQ(peeked(40), record(40, 'a'));
    WriteRange(f.get(), 41, 60, 'b'); // moves to the file
    ASSERT_NE(f->file, nullptr);
    WriteRange(f.get(), 7, 7, 'c');
    EXPECT_EQ(peeked(7), record(7, 'c'));
    EXPECT_EQ(peeked(60), record(60, 'b'));
    // A record never written is a failure, not a read past the records.
    q_info[0] = '\0';
    EXPECT_EQ(bf_peek(f.get(), 61, __LINE__), nullptr);
    EXPECT_EQ(std::string(q_info).rfind("fread: gkey rec=61/100, errno=5 (", 0), 0u) << q_info;
    tmpfile_fail_nth(TmpOp::Read, 1);
    EXPECT_EQ(bf_peek(f.get(), 2, __LINE__), nullptr);
    EXPECT_EQ(peeked(2), record(2, 'a'));
    bf_close(&f);
}

TEST_F(BfTest, PokeRewritesTheRecordInPlaceAndCountsAsAWrite) {
    BfPtr f = bf_new(RECLEN, 4096, "gdat");
    WriteRange(f.get(), 1, 40, 'a');
    // The pointer is writable and covers one record; filling it is all the caller does, with no
    // write call afterwards.
    auto poke = [&](uint64_t n, char fill) {
        uint8_t* p = bf_poke(f.get(), n, __LINE__);
        ASSERT_NE(p, nullptr);
        std::vector<uint8_t> r = record(n, fill);
        std::memcpy(p, r.data(), RECLEN);
    };
    poke(40, 'x');
    ExpectRecord(f.get(), 40, 'x');
    WriteRange(f.get(), 41, 60, 'b'); // moves to the file
    ASSERT_NE(f->file, nullptr);
    poke(3, 'y');
    poke(60, 'z');
    // Record 60 was poked in between, so the bytes put in through the earlier pointer must have
    // outlived the step to another record.
    ExpectRecord(f.get(), 3, 'y');
    ExpectRecord(f.get(), 60, 'z');
    ExpectRecord(f.get(), 40, 'x');
    // An injected write failure fails a poke as it fails bf_write, and the record stays.
    q_info[0] = '\0';
    tmpfile_fail_nth(TmpOp::Write, 1);
    // The failure shows up in bf_poke itself: the caller gets null and has no place to write to.
    EXPECT_EQ(bf_poke(f.get(), 3, __LINE__), nullptr);
    EXPECT_EQ(std::string(q_info).rfind("fwrite: errno=5 (", 0), 0u) << q_info;
    ExpectRecord(f.get(), 3, 'y');
    bf_close(&f);
}

} // namespace
