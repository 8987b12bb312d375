// Output devices on real files and real commands: sharing, closing, what a close reports, and the
// open failures.

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/rpt_trace.h"
#include "report/support/text_format.h"
#include "support/temp_dir.h"

namespace {

using rpt::OutDev;

// Makes a session of its own the process-wide one for each test and supplies a directory for
// output files. The messages that lines() returns come from that session.
class RptOutDev : public ::testing::Test {
  protected:
    void SetUp() override { rpt::qsession = &session_; }
    void TearDown() override {
        session_.Err().Clear();
        // session_ is destroyed with the fixture after this, so the global must no longer point to
        // it.
        rpt::qsession = nullptr;
    }

    // Each message ends in its own newline, so an empty message shows up as a blank line.
    std::string lines() const {
        std::string out;
        for (int i = 0; i < session_.Err().ItemCount(); ++i)
            out += std::string(session_.Err().Msg(i)) + "\n";
        return out;
    }

    rpt::DbSession session_;
    vrex_test::TempDir dir_;
};

// Clones write through one counted reference to the open file. Cloning raises the count to 2,
// closing the clone brings it back to 1, and the file is closed only with the last holder. The
// form name is not passed on to a clone.
TEST_F(RptOutDev, FileSharedByClones) {
    std::string path = dir_.file("out.txt");
    OutDev dev;
    ASSERT_EQ(dev.Open(rpt::OPEN_BY_NAME, path.c_str()), 0);
    EXPECT_EQ(dev.Kind(), rpt::DEV_FILE);
    EXPECT_EQ(dev.FormatType(), rpt::FMT_FIELD);
    dev.SetFormName("form.txt");
    std::unique_ptr<OutDev> stmt = dev.Clone();
    EXPECT_EQ(stmt->Ref(), dev.Ref());
    EXPECT_EQ(dev.Ref()->RefCount(), 2);
    EXPECT_EQ(stmt->FormName(), nullptr);
    stmt->SetFormat(std::make_unique<rpt_test::TextFormat>(&session_));
    // With this mark set, the close below leaves UsedCount at 1 on the shared reference.
    stmt->Format()->SetDeviceUsed(true);
    std::fputs("first\n", stmt->Stream());
    EXPECT_EQ(stmt->Close(), 0); // flushes only: the default device keeps the file open
    EXPECT_EQ(dev.Ref()->RefCount(), 1);
    EXPECT_EQ(dev.Ref()->UsedCount(), 1);
    EXPECT_EQ(vrex_test::read_file(path), "first\n");
    std::unique_ptr<OutDev> second = dev.Clone();
    std::fputs("second\n", second->Stream());
    // Destroying a clone without calling Close gives up its share too. Its text follows the first
    // line because both clones use the same stream.
    second.reset();
    EXPECT_EQ(dev.Close(), 0);
    EXPECT_EQ(dev.Ref(), nullptr);
    EXPECT_EQ(vrex_test::read_file(path), "first\nsecond\n");
}

// A leading bar makes OPEN_BY_NAME run the rest as a command. The result is read right after
// Close, so Close has to wait for the command to end: sort cannot write its result before its
// input is finished.
TEST_F(RptOutDev, PipeOutputReadBack) {
    std::string path = dir_.file("sorted.txt");
    OutDev dev;
    ASSERT_EQ(dev.Open(rpt::OPEN_BY_NAME, ("|sort > " + path).c_str()), 0);
    EXPECT_EQ(dev.Kind(), rpt::DEV_PIPE);
    EXPECT_EQ(dev.Ref()->DevType(), rpt::Dtype_PIPE);
    std::fputs("b\na\n", dev.Stream());
    EXPECT_EQ(dev.Close(), 0);
    EXPECT_EQ(vrex_test::read_file(path), "a\nb\n");

    // Mode 2 takes the whole name as the command; mode 1 never runs one.
    ASSERT_EQ(dev.Open(rpt::OPEN_PIPE, ("cat > " + path).c_str()), 0);
    std::fputs("c\n", dev.Stream());
    EXPECT_EQ(dev.Close(), 0);
    EXPECT_EQ(vrex_test::read_file(path), "c\n");
    std::string odd = dir_.file("|not a command");
    ASSERT_EQ(dev.Open(rpt::OPEN_FILE, odd.c_str()), 0);
    EXPECT_EQ(dev.Kind(), rpt::DEV_FILE);
    EXPECT_EQ(dev.Close(), 0);
    EXPECT_EQ(vrex_test::read_file(odd), "");
}

TEST_F(RptOutDev, FailingCommandReportedOnlyAfterData) {
    OutDev dev;
    ASSERT_EQ(dev.Open(rpt::OPEN_BY_NAME, "|cat >/dev/null; exit 3"), 0);
    std::fputs("row\n", dev.Stream());
    EXPECT_EQ(dev.Close(), 12);
    // The reported rc is the raw wait status, which holds the exit code in its high byte: 3 * 256
    // = 768.
    EXPECT_EQ(lines(), "Unable to close device: rc=768, errno=0\n");
    session_.Err().Clear();

    ASSERT_EQ(dev.Open(rpt::OPEN_BY_NAME, "|exit 3"), 0);
    EXPECT_EQ(dev.Close(), 0); // nothing written: the command may fail silently
    EXPECT_EQ(rpt::q_status, 0);

    // A command that leaves without reading: the lost output is reported, the process lives on.
    ASSERT_EQ(dev.Open(rpt::OPEN_BY_NAME, "|exit 0"), 0);
    // The block is larger than a pipe's usual buffer, so the write cannot complete without a
    // reader and fails with errno 32, a broken pipe. The signal that goes with it must not end the
    // test process.
    std::string block(256 * 1024, 'x');
    std::fwrite(block.data(), 1, block.size(), dev.Stream());
    EXPECT_EQ(dev.Close(), 12);
    EXPECT_NE(lines().find("Unable to close device: rc=-1, errno=32\n"), std::string::npos) << lines();
}

// An empty command gives the message and then the name, where a null name counts as empty. A
// failed open of a real path adds the system's error text as a third line.
TEST_F(RptOutDev, OpenFailures) {
    const struct {
        int mode;
        const char* name;
        int status;
        std::string lines;
    } cases[] = {
        {rpt::OPEN_BY_NAME, "", 54, "Empty file name or piped command\n\n"},
        {rpt::OPEN_BY_NAME, "|", 54, "Empty file name or piped command\n|\n"},
        {rpt::OPEN_BY_NAME, nullptr, 54, "Empty file name or piped command\n\n"},
        {rpt::OPEN_FILE, "/nonexistent-dir/x", 12,
         "Unable to open file: errno=2\n/nonexistent-dir/x\nNo such file or directory\n"},
    };
    for (const auto& c : cases) {
        OutDev dev;
        EXPECT_EQ(dev.Open(c.mode, c.name), c.status);
        EXPECT_EQ(rpt::q_status, c.status);
        EXPECT_EQ(lines(), c.lines);
        ASSERT_NE(dev.Ref(), nullptr); // the unopened reference stays
        EXPECT_EQ(dev.Ref()->DevType(), rpt::Dtype_NONE);
        EXPECT_EQ(dev.Stream(), nullptr);
        // The next row compares the whole message text, so this row's lines have to go first.
        session_.Err().Clear();
    }
}

// The same device is switched from the host to the terminal without a Close in between. Choosing a
// format type drops the formatter set before it. A clone takes the type over, and its Close
// returns that type to FMT_FIELD.
TEST_F(RptOutDev, TerminalHostAndFormatType) {
    OutDev dev;
    EXPECT_EQ(dev.Kind(), rpt::DEV_NONE);
    dev.OpenAPI();
    EXPECT_EQ(dev.Kind(), rpt::DEV_API);
    EXPECT_EQ(dev.FormatType(), rpt::FMT_API);
    EXPECT_EQ(dev.Stream(), nullptr);
    dev.OpenTerminal();
    EXPECT_EQ(dev.Kind(), rpt::DEV_TERMINAL);
    EXPECT_EQ(dev.Stream(), stdout);
    dev.SetFormat(std::make_unique<rpt_test::TextFormat>(&session_));
    dev.SetFormatType(rpt::FMT_DIF);
    EXPECT_EQ(dev.FormatType(), rpt::FMT_DIF);
    EXPECT_EQ(dev.Format(), nullptr);
    std::unique_ptr<OutDev> copy = dev.Clone();
    EXPECT_EQ(copy->FormatType(), rpt::FMT_DIF);
    EXPECT_EQ(copy->Kind(), rpt::DEV_TERMINAL);
    EXPECT_EQ(copy->Close(), 0);
    EXPECT_EQ(copy->FormatType(), rpt::FMT_FIELD);
    EXPECT_EQ(dev.Close(), 0); // standard output stays open
    EXPECT_NE(std::fflush(stdout), EOF);
}

// The locals are destroyed in reverse order, the clone first with a count of 2 and then the device
// with 1, after which the reference itself goes.
TEST_F(RptOutDev, Traces) {
    rpt_test::RptTrace trace("Q3");
    {
        OutDev dev;
        dev.OpenTerminal();
        std::unique_ptr<OutDev> copy = dev.Clone();
    }
    // The text is read after the block, because the destructors write the last lines.
    std::string text = trace.text();
    std::size_t at = 0;
    for (const char* line :
         {"Q3: OutDev::OutDev()", "Q3: OutDev::OpenTerminal()", "Q3: OutDev::Close() ref=(nil)",
          "Q3: OutDevRef::OutDevRef()", "Q3: OutDevRef::SetDev(dtype=2, fp=", "Q3: OutDev::Clone()",
          "Q3: OutDev::OutDev()", "Q3: OutDevRef::CloneDev()", "Q3: OutDev::~OutDev()",
          "Q3: OutDevRef::CloseDev() - ref_cnt=2", "Q3: OutDev::~OutDev()",
          "Q3: OutDevRef::CloseDev() - ref_cnt=1", "Q3: OutDevRef::~OutDevRef()"}) {
        std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        // Searching resumes behind the last hit, so a line listed twice must occur twice and the
        // order is checked as well.
        at = found + 1;
    }
}

} // namespace
