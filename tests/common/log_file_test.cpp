// A trace log rotated while the trace writes to it: each file moved away and the stream pointed at
// a new one of the same name, as a hangup does, over and over while hex dumps (an entry of many
// writes each) go in. Every file must hold whole entries only.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/gdebug.h"
#include "common/log_file.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

constexpr unsigned kDumpBytes = 200;
constexpr int kRotations = 30;
constexpr int kMaxDumps = 200000;

// The lines of text, and whether it ends with a newline (empty text does).
std::vector<std::string> split_lines(const std::string& text, bool* whole) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    *whole = start == text.size();
    return lines;
}

// What is wrong with one file's text, or "" when it holds whole dumps only: a head line naming the
// title, the size line, then one row per 16 bytes from offset 000 on.
std::string dump_fault(const std::string& text) {
    bool whole = false;
    const std::vector<std::string> lines = split_lines(text, &whole);
    if (!whole)
        return "the last line is cut: " + text.substr(text.rfind('\n') + 1);
    const size_t rows = (kDumpBytes + 15) / 16;
    const size_t entry = 2 + rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t at = i % entry;
        char row[24];
        std::snprintf(row, sizeof row, "%03zx:", (at - 2) * 16);
        const bool ok = at == 0
                            ? lines[i].size() > 7 && lines[i].compare(lines[i].size() - 7, 7, ") rows!") == 0
                        : at == 1 ? lines[i] == "buffer contains 200 bytes of data"
                                  : lines[i].compare(0, 4, row) == 0 && lines[i].back() == '|';
        if (!ok)
            return "line " + std::to_string(i + 1) + " is no whole part of a dump: " + lines[i];
    }
    return lines.size() % entry == 0 ? "" : "the last dump is cut";
}

TEST(LogFile, RotationNeverFallsInsideATraceEntry) {
    vrex_test::TraceCapture capture("*3");
    vrex_test::TempDir dir("log-rotate");
    const std::string path = dir.file("trace.log");
    std::FILE* log = open_log_file(path.c_str());
    ASSERT_NE(log, nullptr);
    gdebug_set_output_ex(log, 0);

    std::atomic<bool> rotated{false};
    std::atomic<int> dumps{0};
    std::thread writer([&] {
        unsigned char data[kDumpBytes];
        for (unsigned i = 0; i < kDumpBytes; ++i)
            data[i] = static_cast<unsigned char>(i);
        while (!rotated.load() && dumps.load() < kMaxDumps) {
            gdebug_dump("rows!", data, kDumpBytes);
            ++dumps;
        }
    });
    std::vector<std::string> files;
    int failed = 0;
    for (int i = 0; i < kRotations; ++i) {
        // Each rotation waits for a dump more, so that it falls among the writes.
        for (const int seen = dumps.load(); dumps.load() == seen && seen < kMaxDumps;)
            std::this_thread::yield();
        files.push_back(path + "." + std::to_string(i));
        if (std::rename(path.c_str(), files.back().c_str()) != 0 || reopen_log_file(log, path.c_str()) != 0)
            ++failed;
    }
    rotated = true;
    writer.join();
    gdebug_set_output_ex(capture.stream(), 1);
    std::fclose(log);
    files.push_back(path);

    EXPECT_EQ(failed, 0);
    int with_dumps = 0;
    for (const std::string& file : files) {
        const std::string text = vrex_test::read_file(file);
        with_dumps += text.empty() ? 0 : 1;
        EXPECT_EQ(dump_fault(text), "") << file;
    }
    // The rotations fell among the writes: the files got dumps.
    EXPECT_GT(with_dumps, kRotations / 2) << dumps.load() << " dumps";
}

} // namespace
