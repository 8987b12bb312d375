// Private temporary files: their names, exclusive creation past planted names, invisibility,
// mode, and the failures of an unusable directory and of injected faults.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/mgmt/settings.h"
#include "engine/query/tmp_file.h"
#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"

namespace {

using tmp_test::TmpDirTest;

// The tests count on numbering that starts at 1 in a fresh directory, so a file's name can be
// foretold from the process id and its number: the second name tried in a test is NameOf(2).
class TmpFileTest : public TmpDirTest {
  protected:
    std::string NameOf(uint32_t n) const {
        return dir.path() + "/vrex-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
    }
};

TEST_F(TmpFileTest, NumberedFromOneUnderTheFixedPrefixAndUnlinkedAtOnce) {
    engine_test::TraceCapture trace("V2");
    TmpFilePtr a = create_tmpfile("srt1");
    TmpFilePtr b = create_tmpfile("gdat");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tmpfile_prefix(), dir.path() + "/");
    EXPECT_EQ(tmpfile_counter(), 2u);
    EXPECT_TRUE(trace.contains("create_tmpfile: " + NameOf(1) + " (srt1) [tmptbl:"));
    EXPECT_TRUE(trace.contains("create_tmpfile: " + NameOf(2) + " (gdat) [tmptbl:"));
    // Both files are still open here, so an empty listing shows that their names went at creation
    // and not at close.
    EXPECT_TRUE(Listing().empty());

    struct stat st {};
    ASSERT_EQ(fstat(fileno(a->fp), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);

    // Writing, rewinding and reading back through the stream.
    ASSERT_TRUE(tmp_write(a.get(), "abcdef", 6));
    // Offset 2 leaves four of the six bytes, so one full read returns 1 and the next, at the end,
    // returns 0.
    ASSERT_TRUE(tmp_seek(a.get(), 2));
    char got[4] = {};
    EXPECT_EQ(tmp_read(a.get(), got, 4), 1);
    EXPECT_EQ(std::string(got, 4), "cdef");
    EXPECT_EQ(tmp_read(a.get(), got, 4), 0);
}

TEST_F(TmpFileTest, DirectoryIsFixedByTheFirstFile) {
    ASSERT_NE(create_tmpfile("x"), nullptr);
    engine_test::ScratchDir other;
    // The change comes after the first creation and must have no effect: the second file is still
    // counted under the old prefix.
    settings::set_tmpdir(other.path().c_str());
    ASSERT_NE(create_tmpfile("x"), nullptr);
    EXPECT_EQ(tmpfile_prefix(), dir.path() + "/");
    EXPECT_EQ(tmpfile_counter(), 2u);
}

TEST_F(TmpFileTest, PlantedFileAndSymlinkAreSkippedAndLeftUntouched) {
    dir.write("vrex-" + std::to_string(getpid()) + "-1.tmp", "planted");
    std::string target = dir.file("target");
    // The link's target does not exist, so a creation that followed the link would make it, and
    // the access check on target below would then find it.
    ASSERT_EQ(symlink(target.c_str(), NameOf(2).c_str()), 0);

    TmpFilePtr f = create_tmpfile("srt1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tmpfile_counter(), 3u);
    ASSERT_TRUE(tmp_write(f.get(), "data", 4));
    f.reset();

    EXPECT_EQ(vrex_test::read_file(NameOf(1)), "planted");
    struct stat st {};
    ASSERT_EQ(lstat(NameOf(2).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    EXPECT_EQ(Listing().size(), 2u);
}

TEST_F(TmpFileTest, UnusableDirectoryFailsAndLaterCreationsWork) {
    settings::set_tmpdir(dir.file("missing").c_str());
    engine_test::TraceCapture trace("V0");
    EXPECT_EQ(create_tmpfile("srt1"), nullptr);
    EXPECT_EQ(std::string(q_info).rfind("open_tmpfile: errno=2 (", 0), 0u) << q_info;
    EXPECT_TRUE(trace.contains("creating tmp file failed: fname=" + dir.file("missing") + "/vrex-"));
    // A failed creation must not fix the prefix, or the good directory set next would be ignored.
    EXPECT_STREQ(tmpfile_prefix(), "");

    settings::set_tmpdir(dir.path().c_str());
    EXPECT_NE(create_tmpfile("srt1"), nullptr);
    EXPECT_EQ(tmpfile_prefix(), dir.path() + "/");
    EXPECT_TRUE(Listing().empty());
}

TEST_F(TmpFileTest, InjectedFailuresFailOnlyTheNthOperation) {
    tmpfile_fail_nth(TmpOp::Create, 2);
    EXPECT_NE(create_tmpfile("a"), nullptr);
    EXPECT_EQ(create_tmpfile("a"), nullptr);
    EXPECT_EQ(std::string(q_info).rfind("open_tmpfile: errno=5 (", 0), 0u) << q_info;
    TmpFilePtr f = create_tmpfile("a");
    ASSERT_NE(f, nullptr);

    // The count begins at this call, so 1 means the very next write; the one after it works again.
    tmpfile_fail_nth(TmpOp::Write, 1);
    EXPECT_FALSE(tmp_write(f.get(), "x", 1));
    EXPECT_TRUE(tmp_write(f.get(), "y", 1));
    tmpfile_fail_nth(TmpOp::Seek, 1);
    EXPECT_FALSE(tmp_seek(f.get(), 0));
    EXPECT_TRUE(tmp_seek(f.get(), 0));
    tmpfile_fail_nth(TmpOp::Read, 1);
    char c = 0;
    // The failed read must not move the position, and the failed write above must not leave its
    // 'x' behind, since the next read has to return 'y' from the start of the file.
    EXPECT_EQ(tmp_read(f.get(), &c, 1), -1);
    EXPECT_EQ(tmp_read(f.get(), &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_TRUE(Listing().empty());
}

} // namespace
