// The buffered record file.
#include "engine/query/bf.h"

#include <cerrno>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

constexpr int OP_READ = 1;
constexpr int OP_WRITE = 2;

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

// Moves the records held in memory (up to ofs) into a new temporary file; 0 or -1.
int move_to_file(bf* f, uint64_t ofs, int tag) {
    gdebug_printf('V', 3, " . bf_write: %s: create tmp file [tmptbl:%d]", f->name, __LINE__);
    TmpFilePtr file = create_tmpfile(f->name);
    if (file == nullptr)
        return -1;
    if (f->used != ofs)
        PANIC("bf->used == (recno - 1) * bf->reclen");
    if (ofs > 0 && !tmp_write(file.get(), f->data.data(), ofs)) {
        return write_failed("fwrite", tag);
    }
    f->file = std::move(file);
    f->data.Free();
    f->alloc = f->used = 0;
    f->last_op = OP_WRITE;
    f->fpos = ofs;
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

int bf_read(bf* f, uint64_t recno, uint8_t* buf, int tag) {
    check_args(f, recno, buf);
    uint64_t ofs = (recno - 1) * f->reclen;
    if (f->file == nullptr) {
        if (f->used < ofs + f->reclen)
            PANIC("bf->used >= ofs + bf->reclen");
        std::memcpy(buf, f->data.data() + ofs, f->reclen);
        return 0;
    }
    if (f->last_op != OP_READ || f->fpos != ofs) {
        if (!tmp_seek(f->file.get(), ofs)) {
            int e = errno;
            gdebug_printf('V', 0, "bf_read failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e), tag);
            set_info("fseek", e);
            f->last_op = 0;
            return -1;
        }
        f->last_op = OP_READ;
        f->fpos = ofs;
    }
    if (tmp_read(f->file.get(), buf, f->reclen) != 1) {
        int e = errno != 0 ? errno : EIO;
        gdebug_printf('V', 0, "bf_read failed: %s rec=%llu/%u, errno=%d (%s) [tmptbl:%d]", f->name,
                      static_cast<unsigned long long>(recno), f->reclen, e, std::strerror(e), tag);
        std::snprintf(q_info, Q_INFO_SIZE, "fread: %s rec=%llu/%u, errno=%d (%s)", f->name,
                      static_cast<unsigned long long>(recno), f->reclen, e, std::strerror(e));
        f->last_op = 0;
        return -1;
    }
    f->fpos += f->reclen;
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
    if (f->last_op != OP_WRITE || f->fpos != ofs) {
        if (!tmp_seek(f->file.get(), ofs)) {
            f->last_op = 0;
            return write_failed("fseek", tag);
        }
        f->last_op = OP_WRITE;
        f->fpos = ofs;
    }
    if (!tmp_write(f->file.get(), buf, f->reclen)) {
        f->last_op = 0;
        return write_failed("fwrite", tag);
    }
    f->fpos += f->reclen;
    return 0;
}

void bf_close(BfPtr* f) {
    if (*f == nullptr)
        return;
    tmp_close(&(*f)->file, __LINE__);
    f->reset();
}
