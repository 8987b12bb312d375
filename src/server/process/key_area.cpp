// The shared key area (see key_area.h).
//
// A renewal writes the generation first and its copy last. A reader therefore reads them the
// other way round: the copy first, the DERs, then the generation. When both agree no renewal
// overlapped the copy; reading the generation first would accept a pair torn by a renewal that
// started after that read, since the copy still holds the old number until the renewal ends.
#include "server/process/key_area.h"

#include <atomic>
#include <cstring>

#include "engine/util/panic.h"
#include "server/process/child_link.h"

namespace {

constexpr size_t USED = 0;
constexpr size_t GENERATION = 4;
constexpr size_t PRIVATE_LENGTH = 8;
constexpr size_t PRIVATE_CAPACITY = 12;
constexpr size_t PUBLIC_LENGTH = 16;
constexpr size_t PUBLIC_CAPACITY = 20;

uint32_t* field(void* area, size_t offset) {
    return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(area) + offset);
}

uint32_t load(void* area, size_t offset, std::memory_order order = std::memory_order_relaxed) {
    return std::atomic_ref<uint32_t>(*field(area, offset)).load(order);
}

void store(void* area, size_t offset, uint32_t value, std::memory_order order = std::memory_order_relaxed) {
    std::atomic_ref<uint32_t>(*field(area, offset)).store(value, order);
}

unsigned char* private_der(void* area) {
    return static_cast<unsigned char*>(area) + KEY_AREA_HEADER;
}

unsigned char* public_der(void* area) {
    return private_der(area) + load(area, PRIVATE_CAPACITY);
}

size_t copy_offset(void* area) {
    return KEY_AREA_HEADER + load(area, PRIVATE_CAPACITY) + load(area, PUBLIC_CAPACITY);
}

// Byte-wise atomic copies: the other side may write the same bytes meanwhile.
void write_bytes(unsigned char* dest, const unsigned char* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        std::atomic_ref<unsigned char>(dest[i]).store(src[i], std::memory_order_relaxed);
}

void read_bytes(unsigned char* dest, unsigned char* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dest[i] = std::atomic_ref<unsigned char>(src[i]).load(std::memory_order_relaxed);
}

// One DER into a fresh blob, its length clamped to the capacity.
bool read_der(void* area, size_t length_offset, size_t capacity_offset, unsigned char* der, EncBlobPtr* out) {
    uint32_t length = load(area, length_offset);
    uint32_t capacity = load(area, capacity_offset);
    if (length > capacity)
        length = capacity;
    *out = EncBlob::make(static_cast<int32_t>(length));
    if (*out == nullptr)
        return false;
    read_bytes((*out)->der(), der, length);
    return true;
}

void write_pair(void* area, const EncBlob& private_key, const EncBlob& public_key) {
    write_bytes(private_der(area), private_key.der(), static_cast<size_t>(private_key.length()));
    store(area, PRIVATE_LENGTH, static_cast<uint32_t>(private_key.length()));
    write_bytes(public_der(area), public_key.der(), static_cast<size_t>(public_key.length()));
    store(area, PUBLIC_LENGTH, static_cast<uint32_t>(public_key.length()));
}

// The first DER length plus the slack, rounded up to whole 32-bit words: the generation copy
// behind both DERs must be aligned for atomic access.
uint32_t capacity_for(int length) {
    return static_cast<uint32_t>(length + KEY_AREA_SLACK + 3) & ~3u;
}

} // namespace

size_t key_area_size(int private_length, int public_length) {
    return KEY_AREA_HEADER + capacity_for(private_length) + capacity_for(public_length) + 4;
}

int key_area_create(void* area, size_t size, const EncBlob& private_key, const EncBlob& public_key) {
    if (private_key.length() <= 0 || public_key.length() <= 0 ||
        size < key_area_size(private_key.length(), public_key.length()))
        return -1;
    std::memset(area, 0, KEY_AREA_HEADER);
    store(area, GENERATION, 1);
    store(area, PRIVATE_CAPACITY, capacity_for(private_key.length()));
    store(area, PUBLIC_CAPACITY, capacity_for(public_key.length()));
    write_pair(area, private_key, public_key);
    store(area, copy_offset(area), 1, std::memory_order_release);
    return 0;
}

int key_area_renew(void* area, const EncBlob& private_key, const EncBlob& public_key) {
    if (private_key.length() <= 0 ||
        static_cast<uint32_t>(private_key.length()) > load(area, PRIVATE_CAPACITY) ||
        public_key.length() <= 0 || static_cast<uint32_t>(public_key.length()) > load(area, PUBLIC_CAPACITY))
        return -1;
    uint32_t generation = load(area, GENERATION) + 1;
    store(area, GENERATION, generation, std::memory_order_release);
    // The DER writes must not become visible before the new generation.
    std::atomic_thread_fence(std::memory_order_release);
    write_pair(area, private_key, public_key);
    store(area, copy_offset(area), generation, std::memory_order_release);
    return 0;
}

uint32_t key_area_used(const void* area) {
    return load(const_cast<void*>(area), USED, std::memory_order_acquire);
}

uint32_t key_area_generation(const void* area) {
    return load(const_cast<void*>(area), GENERATION, std::memory_order_acquire);
}

int key_area_import(void* area, uint32_t* generation, EncBlobPtr* private_key, EncBlobPtr* public_key) {
    store(area, USED, 1, std::memory_order_release);
    for (;;) {
        if (load(area, GENERATION, std::memory_order_acquire) == *generation)
            return 0;
        uint32_t copy = load(area, copy_offset(area), std::memory_order_acquire);
        EncBlobPtr new_private, new_public;
        if (!read_der(area, PRIVATE_LENGTH, PRIVATE_CAPACITY, private_der(area), &new_private) ||
            !read_der(area, PUBLIC_LENGTH, PUBLIC_CAPACITY, public_der(area), &new_public))
            PANIC("failed to import private/public key pair");
        // The DER reads must complete before the generation is read again.
        std::atomic_thread_fence(std::memory_order_acquire);
        uint32_t current = load(area, GENERATION, std::memory_order_acquire);
        if (current != copy)
            continue; // a renewal overlapped the copy: the blobs go, try again
        *private_key = std::move(new_private);
        *public_key = std::move(new_public);
        *generation = current;
        return 1;
    }
}

int import_key_pair(uint32_t* generation, EncBlobPtr* private_key, EncBlobPtr* public_key) {
    void* area = child_key_area();
    if (area == nullptr)
        return 0;
    return key_area_import(area, generation, private_key, public_key);
}
