// Collating sequence files and the weighted string comparison.
#include "engine/util/nls_collate.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/gdebug.h"
#include "engine/util/nls_ctype.h"

namespace {

// Loads a collating sequence file into one process-wide table and compares byte strings by its
// weights. read_collation checks the header, the map size and the map itself before it hands
// anything back, and nls_load_collation replaces current only after that, so a refused file
// changes nothing. nls_collate_cmp passes over the common start of both strings and then draws
// weights from one WeightCursor per side, or uses plain byte order when nothing is loaded. The
// cursors do no range checks of their own: they rely on index_map having proved that each entry
// lies inside the map.
constexpr size_t kHeaderSize = 88;
// Four signature bytes, this field and the four-byte map size add up to the 88 header bytes.
constexpr size_t kNameField = 80;
constexpr uint32_t kMaxMapSize = 8192;

// One loaded sequence: for each byte value the offset of its entry (count byte, weights) in map.
// Plain data, so that it can come from malloc and a failed allocation is reported, not panicked.
struct Collation {
    char name[kNameField + 1];
    // Offsets stay below kMaxMapSize (8192), so 16 bits hold them.
    uint16_t entry[256];
    uint32_t map_size;
    uint8_t map[kMaxMapSize];
};

// The memory comes from malloc, so it must go back through free and not delete.
struct FreeCollation {
    void operator()(Collation* c) const { std::free(c); }
};
using CollationPtr = std::unique_ptr<Collation, FreeCollation>;

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};

CollationPtr current;

void refuse(const std::string& path, const char* why) {
    gdebug_printf('C', 0, "Failed to read collating sequence '%s': %s", path.c_str(), why);
}

// The character set goes before the variant: name "base@variant" with dir "/opt" under roman8
// gives "/opt/nls/collate/base.roman8@variant".
std::string collation_path(const char* name, const char* dir) {
    std::string path = std::string(dir) + "/nls/collate/";
    const char* at = std::strchr(name, '@');
    if (at == nullptr)
        return path + name + "." + nls_charset_name();
    return path + std::string(name, at) + "." + nls_charset_name() + at;
}

// Checks that the map holds exactly 256 entries and records where each starts.
bool index_map(Collation& c) {
    uint32_t pos = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (pos >= c.map_size)
            return false;
        uint32_t count = c.map[pos];
        // pos is below map_size here, so the subtraction cannot wrap. With map_size 300 and pos
        // 298 one byte is left for weights, and a count of 2 is refused.
        if (count > c.map_size - pos - 1)
            return false;
        c.entry[byte] = static_cast<uint16_t>(pos);
        pos += 1 + count;
    }
    // Bytes left over after the entry for 255 also refuse the map. The smallest map that passes is
    // 256 zero counts, where no byte has a weight.
    return pos == c.map_size;
}

// Reads and checks the file; null after tracing the reason.
CollationPtr read_collation(const std::string& path) {
    std::unique_ptr<FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        // Saved at once, because later library calls may change errno.
        int err = errno;
        gdebug_printf('C', 0, "Unable to open collating sequence '%s': %s (errno %d)", path.c_str(),
                      std::strerror(err), err);
        return nullptr;
    }
    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file.get()) != kHeaderSize) {
        refuse(path, "incomplete file header");
        return nullptr;
    }
    if (header[0] != 'Z' || header[1] != 'V' || (header[2] != 'B' && header[2] != 'L') || header[3] != '1') {
        refuse(path, "invalid file header");
        return nullptr;
    }
    const uint8_t* s = header + 84;
    // Built by shifts, so the host's own byte order does not matter. The bytes 00 00 01 00 give
    // 256 under 'B', but 65536 under 'L', which the next check refuses.
    uint32_t map_size = header[2] == 'B'
                            ? (uint32_t{s[0]} << 24) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 8) | s[3]
                            : (uint32_t{s[3]} << 24) | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
    // Has to precede the read into map, which has room for kMaxMapSize bytes and no more.
    if (map_size > kMaxMapSize) {
        refuse(path, "invalid map size");
        return nullptr;
    }
    size_t bytes = sizeof(Collation);
    CollationPtr c(static_cast<Collation*>(std::malloc(bytes)));
    if (!c) {
        gdebug_printf('C', 0, "Failed to read collating sequence '%s': memory allocation failed (%u bytes)",
                      path.c_str(), static_cast<unsigned>(bytes));
        return nullptr;
    }
    // A name field without a NUL is taken whole.
    std::memcpy(c->name, header + 4, kNameField);
    c->name[kNameField] = '\0';
    c->map_size = map_size;
    if (std::fread(c->map, 1, map_size, file.get()) != map_size) {
        refuse(path, "incomplete map data");
        return nullptr;
    }
    if (!index_map(*c)) {
        refuse(path, "inconsistent map data");
        return nullptr;
    }
    return c;
}

// Walks one string's weights from a starting byte on, one weight at a time.
class WeightCursor {
  public:
    WeightCursor(const Collation& c, const uint8_t* s, size_t len) : c_(c), s_(s), len_(len) {}

    // The next weight; false when the string has none left. Empty sequences are skipped.
    bool next(uint8_t* weight) {
        // A loop and not a single test, because a byte with count 0 adds no weight and the next
        // byte must be tried at once.
        while (left_ == 0) {
            if (pos_ == len_)
                return false;
            const uint8_t* e = c_.map + c_.entry[s_[pos_++]];
            left_ = e[0];
            w_ = e + 1;
        }
        *weight = *w_++;
        --left_;
        return true;
    }

  private:
    const Collation& c_;
    const uint8_t* s_;
    size_t len_;
    size_t pos_ = 0;
    const uint8_t* w_ = nullptr;
    unsigned left_ = 0;
};

int length_order(size_t alen, size_t blen) {
    if (alen == blen)
        return 0;
    return alen < blen ? -1 : 1;
}

} // namespace

int nls_load_collation(const char* name, const char* dir) {
    if (name == nullptr || dir == nullptr)
        return -1;
    CollationPtr loaded = read_collation(collation_path(name, dir));
    if (!loaded)
        return -1;
    current = std::move(loaded);
    return 0;
}

void nls_unload_collation() {
    current.reset();
}

const char* nls_collation_name() {
    return current ? current->name : nullptr;
}

int nls_collate_cmp(const void* a, size_t alen, const void* b, size_t blen) {
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    size_t common = alen < blen ? alen : blen;
    size_t i = 0;
    // Equal bytes yield equal weights, so skipping them cannot change the result and saves walking
    // their entries.
    while (i < common && pa[i] == pb[i])
        ++i;
    if (i == common)
        return length_order(alen, blen);
    if (!current)
        return pa[i] < pb[i] ? -1 : 1;
    WeightCursor ca(*current, pa + i, alen - i);
    WeightCursor cb(*current, pb + i, blen - i);
    for (;;) {
        uint8_t wa = 0, wb = 0;
        bool has_a = ca.next(&wa);
        bool has_b = cb.next(&wb);
        // When both sides end together the result is 0 although the bytes differ: if a sequence
        // gives 'A' and 'a' the same single weight, "A" and "a" compare as equal.
        if (!has_a || !has_b)
            return has_a == has_b ? 0 : (has_a ? 1 : -1);
        if (wa != wb)
            return int{wa} - int{wb};
    }
}
