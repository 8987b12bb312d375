// The index of the sections of an ini text (see ini_index.h).
#include "platform/ini_index.h"

#include <cstring>
#include <vector>

namespace ini_index {
namespace {

// Layout: a head, the buckets (entry number + 1, 0 for none), the entries, then the names.
constexpr char kMagic[8] = {'V', 'R', 'X', 'I', 'N', 'I', 'X', '1'};

// Head and Slot go out as raw memory, so an index is readable only where byte order and layout
// match. With these field widths neither has padding: Head takes 32 bytes, Slot 20. Reordering or
// resizing a field changes the format and calls for another kMagic.
struct Head {
    char magic[8];
    uint32_t text_size;
    uint32_t buckets;
    uint32_t entries;
    uint32_t names_size;
    int32_t end_last_line;
    int32_t end_next_line;
};

struct Slot {
    uint32_t next; // entry number + 1 of the next in the bucket, 0 for none
    uint32_t offset;
    int32_t line;
    uint32_t name_at;
    uint32_t name_len;
};

// 32-bit FNV-1a, wrapping modulo 2^32. Finish and Find must hash alike or lookups miss. It works
// on the bytes as given, so a name in another case is simply not found.
uint32_t hash_of(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h;
}

// Tests at against len before subtracting, so the unsigned difference cannot wrap. Copies rather
// than casts, since base may have no particular alignment.
template <class T> bool read_at(const unsigned char* base, std::size_t len, std::size_t at, T* out) {
    if (at > len || len - at < sizeof(T))
        return false;
    std::memcpy(out, base + at, sizeof(T));
    return true;
}

} // namespace

void Writer::Add(std::string_view name, uint32_t offset, int32_t line) {
    headers_.try_emplace(std::string(name), offset, line);
}

std::string Writer::Finish(uint32_t text_size, const Place& end) const {
    Head head{};
    std::memcpy(head.magic, kMagic, sizeof kMagic);
    head.text_size = text_size;
    // At least 8 buckets, so the modulus below is never zero even for a text without headers; 10
    // names get 20.
    head.buckets = static_cast<uint32_t>(headers_.size() < 8 ? 8 : headers_.size() * 2);
    head.entries = static_cast<uint32_t>(headers_.size());
    head.end_last_line = end.line;
    head.end_next_line = end.next_line;
    std::vector<uint32_t> buckets(head.buckets, 0);
    std::vector<Slot> slots;
    slots.reserve(headers_.size());
    std::string names;
    for (const auto& [name, place] : headers_) {
        uint32_t& bucket = buckets[hash_of(name) % head.buckets];
        // Pushes onto the front of the chain: the slot keeps the bucket's old head as next, then
        // the bucket takes the slot's number. Slots 1 and 2 sharing a bucket give bucket 2, next
        // 1, next 0.
        slots.push_back(Slot{bucket, place.first, place.second, static_cast<uint32_t>(names.size()),
                             static_cast<uint32_t>(name.size())});
        bucket = static_cast<uint32_t>(slots.size());
        names += name;
    }
    head.names_size = static_cast<uint32_t>(names.size());
    std::string out(reinterpret_cast<const char*>(&head), sizeof head);
    out.append(reinterpret_cast<const char*>(buckets.data()), buckets.size() * sizeof(uint32_t));
    out.append(reinterpret_cast<const char*>(slots.data()), slots.size() * sizeof(Slot));
    out += names;
    return out;
}

int Find(const void* bytes, std::size_t len, std::size_t text_size, std::string_view name, Place* place) {
    const auto* base = static_cast<const unsigned char*>(bytes);
    Head head;
    if (base == nullptr || !read_at(base, len, 0, &head) ||
        std::memcmp(head.magic, kMagic, sizeof kMagic) != 0 || head.text_size != text_size ||
        head.buckets == 0)
        return -1;
    const std::size_t buckets_at = sizeof head;
    // Widened before multiplying, so large counts do not wrap in 32 bits. With 8 buckets and 3
    // entries the slots start at 64 and the names at 124.
    const std::size_t slots_at = buckets_at + std::size_t{head.buckets} * sizeof(uint32_t);
    const std::size_t names_at = slots_at + std::size_t{head.entries} * sizeof(Slot);
    if (names_at > len || len - names_at < head.names_size)
        return -1;
    uint32_t at = 0;
    if (!read_at(base, len, buckets_at + (hash_of(name) % head.buckets) * sizeof(uint32_t), &at))
        return -1;
    // A chain never holds more entries than the index: a longer one is a damaged index.
    for (uint32_t steps = 0; at != 0; ++steps) {
        Slot slot;
        // Entry numbers start at 1, so at - 1 is a valid slot position once at is within entries.
        // The name's start is checked before its length for the same reason as in read_at.
        if (steps >= head.entries || at > head.entries ||
            !read_at(base, len, slots_at + (at - 1) * sizeof(Slot), &slot) ||
            slot.name_at > head.names_size || head.names_size - slot.name_at < slot.name_len ||
            slot.offset > text_size || slot.line < 1)
            return -1;
        if (std::string_view(reinterpret_cast<const char*>(base + names_at + slot.name_at), slot.name_len) ==
            name) {
            *place = Place{slot.offset, slot.line, slot.line + 1};
            return 0;
        }
        at = slot.next;
    }
    *place = Place{head.text_size, head.end_last_line, head.end_next_line};
    // The end place lets a caller stand where a full walk without a match would have stopped.
    return 1;
}

} // namespace ini_index
