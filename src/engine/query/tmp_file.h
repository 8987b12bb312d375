// Private temporary files of the sorts and record files: created exclusively with mode 0600 in
// the engine's temporary directory and unlinked at once, so no other process can plant, open or
// replace them and none outlives its handle or the process. The stream has a full 8192-byte buffer.
//
// The directory is the vrex_set_tmpdir setting, else $TMPDIR, else /tmp, fixed by the first file
// created; names are "<dir>/vrex-<pid>-<n>.tmp" with n counting from 1 (a taken name is skipped).
// All reads, writes, seeks and creations go through the functions here, where a test can make the
// n-th one of a kind fail.
//
// Threads: the naming state and the failure hook are process-global and unguarded; one thread at
// a time uses the engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/query/tmp_mem.h"

class TmpFile {
  public:
    TmpFile() = default;
    // Closes the stream (the file disappears); a failed close is traced.
    ~TmpFile();
    TmpFile(const TmpFile&) = delete;
    TmpFile& operator=(const TmpFile&) = delete;

    std::FILE* fp = nullptr;
    TmpBuf stream_buf;
};
using TmpFilePtr = TmpPtr<TmpFile>;

// A new temporary file open for reading and writing; null after the trace and the info text.
// tag names the user in the trace ("srt1", "gdat", ...).
TmpFilePtr create_tmpfile(const char* tag);

// Reads n bytes at the current position: 1 all read, 0 end of file before any byte, -1 failure
// (errno set).
int tmp_read(TmpFile* f, void* buf, uint64_t n);
// Reads up to n bytes: the number read (0 at the end of the file), or -1 (errno set).
int64_t tmp_read_some(TmpFile* f, void* buf, uint64_t n);
// Writes n bytes: false on failure (errno set).
bool tmp_write(TmpFile* f, const void* buf, uint64_t n);
// Moves to byte pos: false on failure (errno set).
bool tmp_seek(TmpFile* f, uint64_t pos);
// Closes the file now (null afterwards; nothing for null); a failed close is traced with line.
void tmp_close(TmpFilePtr* f, int line);

// Test hooks. The n-th operation of a kind from now fails with EIO (then the hook disarms;
// 0 disarms at once).
enum class TmpOp { Create, Read, Write, Seek };
void tmpfile_fail_nth(TmpOp op, uint32_t n);
// Counts one operation of a kind done outside the functions here (a record file's access through
// its mapping); true when it must fail (errno is then EIO).
bool tmpfile_injected(TmpOp op);
namespace tmp_file_detail {
extern uint32_t fail_at[4]; // per kind, the operation that fails (0: none waits)
}
// Whether a failure waits for an operation of the kind: while none does, an access through a
// mapping need not be counted (asked on every record access, so inline).
inline bool tmpfile_armed(TmpOp op) {
    return tmp_file_detail::fail_at[static_cast<int>(op)] != 0;
}
// Forgets the directory and the counter, as in a new process.
void tmpfile_reset_naming();
// The directory prefix fixed by the first file ("" before it) and the last number used.
const char* tmpfile_prefix();
uint32_t tmpfile_counter();
