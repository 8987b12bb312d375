// vrexexec's dynamic linkage, read from its ELF file: it needs the ODBC 3 driver library itself,
// never the driver manager (whose functions have the driver's names), and finds the driver through
// its run path.

#include <elf.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct Dynamic {
    std::vector<std::string> needed;
    std::string runpath;
};

// The NEEDED entries and the run path of a 64-bit ELF file's dynamic section; every offset is
// checked against the file's size.
bool read_dynamic(const std::string& image, Dynamic& out) {
    auto fits = [&](std::size_t off, std::size_t len) {
        return off <= image.size() && len <= image.size() - off;
    };
    if (!fits(0, sizeof(Elf64_Ehdr)) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
        return false;
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    auto section = [&](std::size_t i, Elf64_Shdr& sh) {
        std::size_t off = eh.e_shoff + i * sizeof(Elf64_Shdr);
        if (i >= eh.e_shnum || !fits(off, sizeof sh))
            return false;
        std::memcpy(&sh, image.data() + off, sizeof sh);
        return true;
    };
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr dyn, str;
        if (!section(i, dyn) || dyn.sh_type != SHT_DYNAMIC)
            continue;
        if (!section(dyn.sh_link, str) || !fits(dyn.sh_offset, dyn.sh_size) ||
            !fits(str.sh_offset, str.sh_size))
            return false;
        auto text = [&](std::uint64_t at) {
            if (at >= str.sh_size)
                return std::string();
            const char* p = image.data() + str.sh_offset + at;
            return std::string(p, strnlen(p, str.sh_size - at));
        };
        for (std::size_t off = 0; off + sizeof(Elf64_Dyn) <= dyn.sh_size; off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, image.data() + dyn.sh_offset + off, sizeof d);
            if (d.d_tag == DT_NEEDED)
                out.needed.push_back(text(d.d_un.d_val));
            else if (d.d_tag == DT_RUNPATH || d.d_tag == DT_RPATH)
                out.runpath = text(d.d_un.d_val);
        }
        return true;
    }
    return false;
}

TEST(VrexexecLinkage, NeedsTheDriverNotTheDriverManager) {
    Dynamic dyn;
    ASSERT_TRUE(read_dynamic(vrex_test::read_file(VREXEXEC_PATH), dyn));
    EXPECT_THAT(dyn.needed, ::testing::Contains(::testing::MatchesRegex("libvrex3o(64|32)\\.so")));
    EXPECT_THAT(dyn.needed, ::testing::Not(::testing::Contains(::testing::StartsWith("libodbc"))));
    EXPECT_FALSE(dyn.runpath.empty());
}

} // namespace
