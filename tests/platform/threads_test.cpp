// Threads started on their creator's CPU, the pin released, and a text file read line by line.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "platform/threads.h"

namespace {

// Checks two platform helpers on the real system: CPU pinning is judged by reading affinity masks
// back from the kernel, and line reading by comparing what a callback collects with the bytes put
// in a temporary file. The pinning cases share a fixture that saves the thread's mask first and
// restores it afterwards, so a case may end while still pinned. A mask is read inside the thread
// it belongs to, and a started thread is joined before its results are looked at.
cpu_set_t own_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

// The test's thread put back on every CPU it had when it began, whatever a case pinned.
class PlatformThreads : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before the skip below, because googletest runs TearDown for a skipped test too and
        // would otherwise restore an empty mask.
        before_ = own_cpus();
        if (CPU_COUNT(&before_) < 2)
            GTEST_SKIP() << "one CPU: nothing to pin";
    }
    void TearDown() override { sched_setaffinity(0, sizeof before_, &before_); }
    cpu_set_t before_{};
};

TEST_F(PlatformThreads, AThreadStartsOnItsCreatorsCpuAndTheCreatorKeepsItsOwn) {
    struct Seen {
        cpu_set_t cpus;
    } seen{};
    pthread_t thread;
    ASSERT_EQ(platform_thread_start_here(
                  &thread,
                  [](void* arg) -> void* {
                      static_cast<Seen*>(arg)->cpus = own_cpus();
                      return nullptr;
                  },
                  &seen),
              0);
    pthread_join(thread, nullptr);
    EXPECT_EQ(CPU_COUNT(&seen.cpus), 1);
    cpu_set_t after = own_cpus();
    EXPECT_TRUE(CPU_EQUAL(&after, &before_)) << "the creator is left pinned";
}

TEST_F(PlatformThreads, APinnedThreadIsReleasedToEveryCpuTheProcessHad) {
    platform_thread_pin_here();
    cpu_set_t pinned = own_cpus();
    EXPECT_EQ(CPU_COUNT(&pinned), 1);
    platform_thread_unpin();
    cpu_set_t released = own_cpus();
    EXPECT_TRUE(CPU_EQUAL(&released, &before_));
}

TEST_F(PlatformThreads, AHereThreadRunsItsBodyOnceAndIsJoined) {
    HereThread thread;
    int runs = 0;
    int cpus = 0;
    ASSERT_EQ(thread.Start([&] {
        ++runs;
        cpu_set_t set = own_cpus();
        cpus = CPU_COUNT(&set);
    }),
              0);
    EXPECT_TRUE(thread.Joinable());
    // While the first thread is not yet joined, a second Start gives EBUSY and its body never
    // runs, so runs ends at 1 and not 2.
    EXPECT_EQ(thread.Start([&] { ++runs; }), EBUSY);
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cpus, 1);
}

// A file written with the given bytes, removed at the end.
class TextFile {
  public:
    explicit TextFile(const std::string& bytes) {
        // mkstemp writes the final name over the X's, so it needs a writable array, and path_ is
        // copied only afterwards.
        char name[] = "/tmp/vrex-lines-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    ~TextFile() { unlink(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

std::vector<std::string> lines_of(const char* path, bool* opened, size_t stop_after = 0) {
    std::vector<std::string> lines;
    *opened = platform_read_lines(path, [&](const std::string& line) {
        lines.push_back(line);
        // With stop_after 2, the first line makes the size 1 and asks for more; the second makes
        // it 2 and returns false, which ends the reading. 0 means no limit.
        return stop_after == 0 || lines.size() < stop_after;
    });
    return lines;
}

TEST(PlatformTextFile, LinesAreReadWithoutTheirEnds) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // An empty file has no lines, a final newline adds no empty one, and a carriage return stays
    // in the line. The explicit lengths keep the zero byte, where a plain C string would end.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"\n\nthree", {"", "", "three"}},
        {"crlf\r\nkept\r\n", {"crlf\r", "kept\r"}},
        {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
        {std::string(70000, 'x') + "\ny", {std::string(70000, 'x'), "y"}},
    };
    for (const Case& c : cases) {
        TextFile file(c.bytes);
        bool opened = false;
        EXPECT_EQ(lines_of(file.path(), &opened), c.lines) << c.bytes.size() << " bytes";
        EXPECT_TRUE(opened);
    }
}

TEST(PlatformTextFile, TheReaderStopsWhenAskedAndAMissingFileIsNotOpened) {
    TextFile file("1\n2\n3\n");
    bool opened = false;
    EXPECT_EQ(lines_of(file.path(), &opened, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(opened);

    // opened is still true from the first read and errno is cleared, so both values checked below
    // come from the failed open.
    errno = 0;
    EXPECT_TRUE(lines_of("/nonexistent/vrex-lines", &opened).empty());
    EXPECT_FALSE(opened);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
