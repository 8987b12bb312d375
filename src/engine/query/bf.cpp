// The buffered record file.
#include "engine/query/bf.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

void set_info(const char* what, int e) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s: errno=%d (%s)", what, e, std::strerror(e));
}

// Writes the info text "<what>: errno=..." and traces the failure; -1.
int write_failed(const char* what, int tag) {
    int e = errno;
    set_info(what, e);
    gdebug_printf('V', 0, "bf_write failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e), tag);
    return -1;
}

// Grows the memory buffer by factors of 4 from 4096 to hold end bytes, never past the limit
// unless end itself is; false when memory is short.
bool grow(bf* f, uint64_t end) {
    uint64_t size = 4096;
    while (size < end)
        size *= 4;
    if (size > f->mem_limit && end <= f->mem_limit)
        size = f->mem_limit;
    gdebug_printf('V', 3, " . bf_write: %s: grow buffer %llu > %llu [tmptbl:%d]", f->name,
                  static_cast<unsigned long long>(f->alloc), static_cast<unsigned long long>(size), __LINE__);
    if (!f->data.Resize(size))
        return false;
    f->alloc = size;
    return true;
}

// The first len bytes of the file mapped shared (the old mapping of old_len bytes, when there is
// one, moved and grown with the records it maps), at an address aligned to TMP_HUGE_PAGE and
// advised for huge pages: records read at random then miss the address translation cache far less
// where the page cache holds them in 2 MiB pages. Null with errno set.
uint8_t* map_file(int fd, uint8_t* old, uint64_t old_len, uint64_t len) {
    uint8_t* at = tmp_map_aligned(len, true);
    if (at == nullptr)
        return nullptr;
    void* p = old != nullptr ? mremap(old, old_len, len, MREMAP_MAYMOVE | MREMAP_FIXED, at)
                             : mmap(at, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (p == MAP_FAILED) {
        int e = errno;
        munmap(at, len);
        errno = e;
        return nullptr;
    }
    // Refused where the kernel has no transparent huge pages: the records then lie in small ones.
    madvise(p, len, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

// Makes the file's reserved and mapped part at least need bytes long; false with errno set.
bool ensure_mapped(bf* f, uint64_t need) {
    if (need <= f->map_len)
        return true;
    uint64_t len = std::max<uint64_t>(f->map_len + f->map_len / 2, 1u << 20);
    while (len < need)
        len += len / 2;
    // Whole 2 MiB steps: the page cache then holds each step in one huge page mapped as one,
    // where a step ending mid-page leaves the pages around its end small.
    len = tmp_large_size(len);
    int fd = fileno(f->file->fp);
    if (int rc = posix_fallocate(fd, 0, static_cast<off_t>(len))) {
        errno = rc;
        return false;
    }
    uint8_t* p = map_file(fd, f->map, f->map_len, len);
    if (p == nullptr)
        return false;
    gdebug_printf('V', 3, " . bf_write: %s: map file %llu > %llu [tmptbl:%d]", f->name,
                  static_cast<unsigned long long>(f->map_len), static_cast<unsigned long long>(len),
                  __LINE__);
    // The new part's pages are set up in one call rather than by a fault at each first touch
    // (each fault costs as much as several rows); refused by kernels without it, then the
    // faults come as before.
    madvise(p + f->map_len, len - f->map_len, MADV_POPULATE_WRITE);
    f->map = p;
    f->map_len = len;
    return true;
}

// Moves the records held in memory (up to ofs) into a new temporary file; 0 or -1.
int move_to_file(bf* f, uint64_t ofs, int tag) {
    gdebug_printf('V', 3, " . bf_write: %s: create tmp file [tmptbl:%d]", f->name, __LINE__);
    TmpFilePtr file = create_tmpfile(f->name);
    if (file == nullptr)
        return -1;
    if (f->used != ofs)
        PANIC("bf->used == (recno - 1) * bf->reclen");
    f->file = std::move(file);
    if (!ensure_mapped(f, ofs + f->reclen)) {
        int e = errno;
        tmp_close(&f->file, __LINE__);
        errno = e;
        return write_failed("fallocate", tag);
    }
    if (ofs > 0)
        std::memcpy(f->map, f->data.data(), ofs);
    f->data.Free();
    f->alloc = f->used = 0;
    f->last_op = BF_OP_WRITE;
    f->fpos = f->file_end = ofs;
    return 0;
}

void check_args(const bf* f, uint64_t recno, const uint8_t* buf) {
    if (f == nullptr || recno == 0 || buf == nullptr)
        PANIC("bf && recno && recbuf");
}

} // namespace

BfPtr bf_new(uint32_t reclen, uint64_t limit, const char* name) {
    BfPtr f = tmp_new<bf>();
    if (f == nullptr) {
        tmp_alloc_failed(sizeof(bf), __LINE__);
        return nullptr;
    }
    f->mem_limit = limit != 0 ? limit : tmp_limits().record_file_bytes;
    f->reclen = reclen;
    f->name = name;
    return f;
}

const uint8_t* bf_peek_checked(bf* f, uint64_t recno, int tag) {
    if (f == nullptr || recno == 0)
        PANIC("bf && recno && recbuf");
    uint64_t ofs = (recno - 1) * f->reclen;
    if (f->file == nullptr) {
        if (f->used < ofs + f->reclen)
            PANIC("bf->used >= ofs + bf->reclen");
        return f->data.data() + ofs;
    }
    if (tmpfile_injected(TmpOp::Read) || ofs + f->reclen > f->file_end) {
        int e = EIO;
        gdebug_printf('V', 0, "bf_read failed: %s rec=%llu/%u, errno=%d (%s) [tmptbl:%d]", f->name,
                      static_cast<unsigned long long>(recno), f->reclen, e, std::strerror(e), tag);
        std::snprintf(q_info, Q_INFO_SIZE, "fread: %s rec=%llu/%u, errno=%d (%s)", f->name,
                      static_cast<unsigned long long>(recno), f->reclen, e, std::strerror(e));
        return nullptr;
    }
    return bf_mapped(f, recno, BF_OP_READ);
}

int bf_read(bf* f, uint64_t recno, uint8_t* buf, int tag) {
    check_args(f, recno, buf);
    const uint8_t* p = bf_peek(f, recno, tag);
    if (p == nullptr)
        return -1;
    std::memcpy(buf, p, f->reclen);
    return 0;
}

int bf_write(bf* f, uint64_t recno, const uint8_t* buf, int tag) {
    check_args(f, recno, buf);
    uint64_t ofs = (recno - 1) * f->reclen;
    uint64_t end = ofs + f->reclen;
    if (f->file == nullptr) {
        if (ofs > f->used)
            PANIC("ofs <= bf->used");
        if (end <= f->alloc || end <= f->mem_limit) {
            if (end > f->alloc && !grow(f, end)) {
                return write_failed("alloc", tag);
            }
            std::memcpy(f->data.data() + ofs, buf, f->reclen);
            if (end > f->used)
                f->used = end;
            return 0;
        }
        if (move_to_file(f, ofs, tag) != 0)
            return -1;
    }
    if (ofs > f->file_end)
        PANIC("ofs <= bf->used");
    if (tmpfile_injected(TmpOp::Write))
        return write_failed("fwrite", tag);
    if (!ensure_mapped(f, end))
        return write_failed("fallocate", tag);
    std::memcpy(f->map + ofs, buf, f->reclen);
    f->last_op = BF_OP_WRITE;
    f->fpos = end;
    f->file_end = std::max(f->file_end, end);
    return 0;
}

uint8_t* bf_poke_checked(bf* f, uint64_t recno, int tag) {
    if (f == nullptr || recno == 0)
        PANIC("bf && recno");
    uint64_t ofs = (recno - 1) * f->reclen;
    uint64_t end = ofs + f->reclen;
    if (f->file == nullptr) {
        if (end > f->used)
            PANIC("ofs + reclen <= bf->used");
        return f->data.data() + ofs;
    }
    if (end > f->file_end)
        PANIC("ofs + reclen <= bf->file_end");
    if (tmpfile_injected(TmpOp::Write)) {
        write_failed("fwrite", tag);
        return nullptr;
    }
    return bf_mapped(f, recno, BF_OP_WRITE);
}

bf::~bf() {
    if (map != nullptr)
        munmap(map, map_len);
}

void bf_close(BfPtr* f) {
    if (*f == nullptr)
        return;
    if ((*f)->map != nullptr)
        munmap((*f)->map, (*f)->map_len);
    (*f)->map = nullptr;
    tmp_close(&(*f)->file, __LINE__);
    f->reset();
}
