// Private-profile reads over the ini reader: found values, defaults for a missing file, section or
// key, values cut to the buffer, integers, and reads from several threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "support/temp_dir.h"

namespace {

// Reads a small ini file through the profile functions and checks texts, defaults, cut values and
// integers. Each test runs on its own fixture object, which writes the file into a temporary
// folder before the test body starts. Most string checks go through the read helper, which also
// compares the returned length with the text in the buffer. The integer and thread tests call the
// profile functions directly.
class Profile : public ::testing::Test {
  protected:
    std::string read(const char* section, const char* key, const char* def, int size = 64,
                     const std::string* path = nullptr) {
        // The '#' filling makes unwritten bytes show up as wrong text, and a size of 0 still gets
        // one byte so that the pointer is valid.
        std::vector<char> buf(size > 0 ? size : 1, '#');
        const int n = platform_profile_string(section, key, def, buf.data(), size,
                                              path ? path->c_str() : file_.c_str());
        const std::string got = size > 0 ? buf.data() : "";
        EXPECT_EQ(n, static_cast<int>(got.size()));
        return got;
    }

    // Must stay declared before file_, since members are initialised in this order and file_ is
    // written through dir_.
    vrex_test::TempDir dir_{"vrexprofile"};
    std::string file_ = dir_.write("vrexodbc.ini", "; driver settings\n"
                                                   "[Config]\n"
                                                   "Protocol = A02\n"
                                                   "UseKeepAlive=0\n"
                                                   "[Debug]\n"
                                                   "LogMode = A2N1\n"
                                                   "Debug = -4\n"
                                                   "Big = 99999999999\n"
                                                   "Word = abc\n"
                                                   "Lead = 12ab\n"
                                                   "Empty =\n");
};

TEST_F(Profile, Strings) {
    // Section and key match in any case. Protocol exists only under Config, so asking Debug for it
    // gives the default, while a key with an empty value gives the empty text and not the default.
    const struct {
        const char* section;
        const char* key;
        const char* def;
        const char* want;
    } cases[] = {
        {"Config", "Protocol", "A03", "A02"},    {"config", "PROTOCOL", "A03", "A02"},
        {"Debug", "LogMode", "", "A2N1"},        {"Debug", "Protocol", "A03", "A03"},
        {"Missing", "Protocol", "dflt", "dflt"}, {"Debug", "Nokey", nullptr, ""},
        {"Debug", "Empty", "dflt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.section, c.key, c.def), c.want) << c.section << "/" << c.key;
}

TEST_F(Profile, MissingFileGivesDefaults) {
    const std::string none = dir_.file("absent.ini");
    EXPECT_EQ(read("Config", "Protocol", "A03", 64, &none), "A03");
    EXPECT_EQ(platform_profile_int("Config", "UseKeepAlive", 1, none.c_str()), 1);
    EXPECT_EQ(platform_profile_int("Config", "UseKeepAlive", 1, nullptr), 1);
}

TEST_F(Profile, ValuesAreCutToTheBuffer) {
    // Three bytes hold "A2" and the terminator, and the returned length is then 2.
    EXPECT_EQ(read("Debug", "LogMode", "", 3), "A2");
    EXPECT_EQ(read("Debug", "LogMode", "", 1), "");
    EXPECT_EQ(read("Config", "Nokey", "default", 4), "def");
    char untouched = 'u';
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(platform_profile_string("Debug", "LogMode", "", &untouched, 0, file_.c_str()), 0);
    EXPECT_EQ(untouched, 'u');
}

TEST_F(Profile, Integers) {
    // Only a missing key gives the default. Text without leading digits or an empty value gives 0,
    // "12ab" gives 12, and a number too big for an int stops at 2147483647.
    const struct {
        const char* key;
        int def;
        int want;
    } cases[] = {{"UseKeepAlive", 1, 0}, {"Debug", 0, -4},       {"Word", 7, 0}, {"Lead", 7, 12},
                 {"Empty", 7, 0},        {"Big", 0, 2147483647}, {"Nokey", 5, 5}};
    for (const auto& c : cases) {
        const char* section = std::string(c.key) == "UseKeepAlive" ? "Config" : "Debug";
        EXPECT_EQ(platform_profile_int(section, c.key, c.def, file_.c_str()), c.want) << c.key;
    }
}

// The reader's handle table holds three files; readers on many threads must share it in turn.
TEST_F(Profile, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Every thread counts in its own element, so no lock is needed; the counts are read after the
    // joins.
    std::vector<int> wrong(8, 0);
    const std::string missing = dir_.file("absent.ini");
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                char buf[16];
                platform_profile_string("Config", "Protocol", "A03", buf, sizeof buf, file_.c_str());
                if (std::string(buf) != "A02")
                    ++wrong[t];
                // Odd threads ask for an absent file and even ones for the real file; Nokey is in
                // neither, so 3 is right for both.
                if (platform_profile_int("Debug", "Nokey", 3, (t % 2 ? missing : file_).c_str()) != 3)
                    ++wrong[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
