// The shared segment's layout (see shared_segment.h).
#include "server/process/shared_segment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc.h"
#include "server/process/key_area.h"

namespace {

constexpr size_t HEADER = sizeof(SegmentHeader);

// Rounds up to the next multiple of 8: 232 stays 232, 233 becomes 240. segment_attach refuses a
// mutex offset that is not such a multiple.
size_t align8(size_t n) {
    return (n + 7) & ~size_t{7};
}

} // namespace

int segment_create(SharedSegment* segment, const EncBlob* private_key, const EncBlob* public_key,
                   const char** what) {
    bool keys = private_key != nullptr && public_key != nullptr;
    size_t area = keys ? key_area_size(private_key->length(), public_key->length()) : 0;
    // Without keys the area is 0 and the offset stays at HEADER (232), which is how segment_attach
    // tells that there is no key area.
    size_t mutex_offset = align8(HEADER + area);
    size_t size = mutex_offset + sizeof(pthread_mutex_t);
    *what = "create";
    int fd = platform_shm_create(size);
    if (fd < 0)
        return -1;
    *what = "map";
    void* address = platform_shm_map(fd, size);
    if (address == nullptr) {
        // close may change errno, so the map's error is kept across it.
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    segment->fd = fd;
    segment->size = size;
    segment->header = static_cast<SegmentHeader*>(address);
    segment->owner = true;
    std::memset(segment->header, 0, HEADER);
    segment->header->size = size;
    segment->header->semaphore = mutex_offset;
    // 0 is a valid descriptor, so the zeroed header needs -1 to say that no event has been made
    // yet.
    segment->header->parent_event = static_cast<uint64_t>(-1);
    segment->header->child_event = static_cast<uint64_t>(-1);
    unsigned char* base = static_cast<unsigned char*>(address);
    if (keys) {
        segment->key_area = base + HEADER;
        if (key_area_create(segment->key_area, area, *private_key, *public_key) != 0) {
            // Release comes before errno is set, since its unmap and close may overwrite errno.
            // The mutex pointer is still null here, so no mutex is destroyed.
            segment_release(segment);
            errno = EINVAL;
            return -1;
        }
    }
    *what = "mutex";
    segment->mutex = reinterpret_cast<pthread_mutex_t*>(base + mutex_offset);
    int rc = platform_mutex_init(segment->mutex);
    if (rc != 0) {
        // A null pointer keeps segment_release from destroying a mutex that was never initialised.
        segment->mutex = nullptr;
        segment_release(segment);
        errno = rc;
        return -1;
    }
    return 0;
}

int segment_attach(SharedSegment* segment, int fd) {
    long real = platform_shm_size(fd);
    // Compared as signed, so a failed size query (-1) is caught too. The minimum also keeps size -
    // sizeof(pthread_mutex_t) below from wrapping around.
    if (real < static_cast<long>(HEADER + sizeof(pthread_mutex_t)))
        return real < 0 ? -1 : (errno = EINVAL, -1);
    size_t size = static_cast<size_t>(real);
    void* address = platform_shm_map(fd, size);
    if (address == nullptr)
        return -1;
    auto* header = static_cast<SegmentHeader*>(address);
    // Read once into a local, so the value checked is the value used even if another process
    // writes to the header.
    uint64_t mutex_offset = header->semaphore;
    bool fits = header->size == size && mutex_offset >= HEADER && mutex_offset % 8 == 0 &&
                mutex_offset <= size - sizeof(pthread_mutex_t);
    // A key area must hold its own header and the two capacities it names.
    if (fits && mutex_offset > HEADER) {
        size_t room = mutex_offset - HEADER;
        const unsigned char* area = static_cast<unsigned char*>(address) + HEADER;
        uint32_t caps[2];
        std::memcpy(&caps[0], area + 12, 4);
        std::memcpy(&caps[1], area + 20, 4);
        // The room test comes first because the subtraction would wrap in a smaller area. The sum
        // is taken in 64 bits: capacities 0xFFFFFFFF and 1 would add up to 0 in 32.
        fits = room >= KEY_AREA_HEADER + 4 && uint64_t{caps[0]} + caps[1] <= room - KEY_AREA_HEADER - 4;
    }
    if (!fits) {
        platform_shm_unmap(address, size);
        errno = EINVAL;
        return -1;
    }
    // The segment is filled only after every check has passed; on failure it is untouched and fd
    // stays open for the caller. owner is not set, so releasing a default-constructed segment
    // attached here leaves the shared mutex alone.
    segment->fd = fd;
    segment->size = size;
    segment->header = header;
    segment->key_area = mutex_offset > HEADER ? static_cast<unsigned char*>(address) + HEADER : nullptr;
    segment->mutex = reinterpret_cast<pthread_mutex_t*>(static_cast<unsigned char*>(address) + mutex_offset);
    return 0;
}

// The mutex lies inside the mapping, so it is destroyed before the unmap. The final reset makes a
// second release do nothing.
void segment_release(SharedSegment* segment) {
    if (segment->owner && segment->mutex != nullptr)
        platform_mutex_destroy(segment->mutex);
    if (segment->header != nullptr)
        platform_shm_unmap(segment->header, segment->size);
    if (segment->fd >= 0)
        close(segment->fd);
    *segment = SharedSegment();
}
