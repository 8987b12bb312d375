// A client handler's output as the listener writes it into the shared log: whole lines only, the
// pieces of a line too long to keep marked as one line's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server/process/handler_output.h"

namespace {

// The log shared by the handlers, read back whole.
class SharedLog {
  public:
    SharedLog() : file_(std::tmpfile()) {}
    ~SharedLog() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;
    FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, n);
        return text;
    }

  private:
    FILE* file_;
};

void take(HandlerOutput& output, const std::string& text) {
    output.Take(text.data(), text.size());
}

// Two handlers whose reads end inside their lines, taken in turns as their watchers run: each
// line reaches the log whole, whatever came between its parts.
TEST(HandlerOutput, LinesOfTwoHandlersNeverRunIntoEachOther) {
    SharedLog log;
    HandlerOutput first(log.file());
    HandlerOutput second(log.file());
    take(first, "12:00:01 (101) S2: one of the fi");
    take(second, "12:00:01 (102) S2: one of the second\r\n12:00:02 (102) S2: two of the se");
    take(first, "rst\r\n12:00:03 (101) S2: tw");
    take(second, "cond\n");
    take(first, "o of the first");
    const std::string whole = "12:00:01 (102) S2: one of the second\n"
                              "12:00:01 (101) S2: one of the first\n"
                              "12:00:02 (102) S2: two of the second\n";
    EXPECT_EQ(log.text(), whole);
    // The pipe's end ends the last line.
    first.Finish();
    second.Finish();
    EXPECT_EQ(log.text(), whole + "12:00:03 (101) S2: two of the first\n");
}

// A line longer than the longest kept is written in pieces: the mark ends every piece but the
// last and, with the handler's process number, begins every piece but the first.
TEST(HandlerOutput, ALineTooLongIsWrittenInMarkedPieces) {
    SharedLog log;
    HandlerOutput output(log.file());
    output.set_process_id(4711);
    const std::string piece(HandlerOutput::MAX_LINE, 'x');
    take(output, piece + piece.substr(0, 100));
    take(output, piece.substr(100) + "tail\nnext\n");
    EXPECT_EQ(log.text(), piece + " ...\n(4711) ... " + piece + " ...\n(4711) ... tail\nnext\n");
}

} // namespace
