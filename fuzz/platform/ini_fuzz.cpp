// Fuzz entry of the ini reader: scratch file, section walk and entry walk.
#include "fuzz/platform/ini_fuzz.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ini.h"

namespace {

// The scratch file: an in-memory file of the process, named through /proc, so the loop does
// not wait for a disk.
struct Scratch {
    int fd = -1;
    std::string path;
    Scratch() {
        fd = memfd_create("vrex-inifuzz", MFD_CLOEXEC);
        if (fd >= 0)
            path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~Scratch() {
        if (fd >= 0)
            close(fd);
    }
};

bool fits(const char* text, int size) {
    return std::strlen(text) < static_cast<std::size_t>(size);
}

bool clean_name(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        if ((*p >= 'a' && *p <= 'z') || *p == '\n')
            return false;
    return true;
}

} // namespace

int fuzz_ini_file(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (scratch.path.empty())
        return 0;
    if (ftruncate(scratch.fd, 0) != 0 || pwrite(scratch.fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;

    int h = Ini::Open(scratch.path.c_str(), "");
    FUZZ_CHECK(h >= 0 && h < Ini::MAX_OPEN);
    // Entries before the first header, then each section's entries; small buffers on odd sections.
    int sections = 0;
    for (int rc = 0; rc == 0; ++sections) {
        int small = (sections % 2) != 0 ? 3 : 1024;
        char name[1024], value[1024];
        int entries = 0;
        int e;
        while ((e = Ini::NextEntry(h, name, small, value, small)) == 0) {
            FUZZ_CHECK(fits(name, small) && fits(value, small));
            FUZZ_CHECK(clean_name(name));
            FUZZ_CHECK(std::strchr(value, '\n') == nullptr);
            FUZZ_CHECK(++entries <= static_cast<int>(size));
        }
        FUZZ_CHECK(e == 1);
        char section[1024];
        rc = Ini::NextSection(h, section, small);
        FUZZ_CHECK(rc == 0 || rc == 1);
        if (rc == 0)
            FUZZ_CHECK(fits(section, small) && clean_name(section));
        FUZZ_CHECK(sections <= static_cast<int>(size));
    }
    // Every header that NextSection reports is found again by its name.
    FUZZ_CHECK(Ini::FindSection(h, "") == 0);
    std::vector<std::string> names;
    char section[1024];
    while (Ini::NextSection(h, section, sizeof section) == 0)
        names.emplace_back(section);
    for (const std::string& n : names)
        FUZZ_CHECK(Ini::FindSection(h, n.c_str()) == 0);
    // Every line has a kind, its number counts up by one, and the walk ends.
    FUZZ_CHECK(Ini::FindSection(h, "") == 0);
    Ini::LineKind kind;
    int lines = 0;
    while (Ini::NextLine(h, &kind, section, 3) == 0) {
        FUZZ_CHECK(Ini::Line(h) == ++lines && fits(section, 3) && clean_name(section));
        FUZZ_CHECK(lines <= static_cast<int>(size));
    }
    FUZZ_CHECK(Ini::Close(h) == 0);
    FUZZ_CHECK(Ini::Close(h) == -1);
    return 0;
}
