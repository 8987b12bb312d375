// The IMAGE binding's way to the client library: every DBINFO call of the schema load goes
// through image_dbinfo, whose function tests can replace (to refuse a mode or alter an answer the
// stand-in server cannot be made to give); ReportDbError turns a failed client call into the
// engine's Q_FAILED with the library's status text; NewScanContext opens a scan context and says
// why the database server refused one.
//
// Threads: the hook is process-global; one thread at a time uses the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

struct idb_scan_ctx;

// The int at offset of a DBINFO answer (host order, any alignment).
inline int32_t answer_int(const void* buffer, int offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(buffer) + offset, 4);
    return v;
}

// The answer area of a DBINFO list mode: a number of 32-bit words, zeroed. The library writes a
// list without a length, so an area is sized for the largest count its caller accepts (a few
// hundred kilobytes) while an answer fills a few words of it: the area is a mapping of its own,
// whose pages the system zeroes when they are first written, so only what the answer writes is
// touched, where clearing it took a page fault and a fill for every page of it at each database
// open.
class DbInfoList {
  public:
    explicit DbInfoList(size_t words);
    ~DbInfoList();
    DbInfoList(const DbInfoList&) = delete;
    DbInfoList& operator=(const DbInfoList&) = delete;
    int32_t* data() { return words_; }
    int32_t& operator[](size_t i) { return words_[i]; }
    int32_t operator[](size_t i) const { return words_[i]; }

  private:
    int32_t* words_;
    size_t bytes_;
};

// The signature of idb_info.
using DbInfoFn = int (*)(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer);

// DBINFO through the current function (idb_info unless replaced).
int image_dbinfo(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer);

// Replaces the function image_dbinfo calls (null restores idb_info); returns the previous one. A
// replacement may call idb_info itself and then change the answer.
DbInfoFn image_set_dbinfo_fn(DbInfoFn fn);

// Reports the failed client call whose status array is status: the library's text for it (cut to
// the info text's 255 characters; "< invalid >" when there is none) becomes q_info, the trace
// (class 'S', level 0) says "Database operation failed status %d:%d - %s", with " [module:line]"
// when class 'S' level 2 is on; the location is remembered for the client's message; q_status
// becomes Q_FAILED, which is returned.
int ReportDbError(const int32_t* status, const char* source_path, int line);

#define REPORT_DB_ERROR(status) ReportDbError((status), __FILE__, __LINE__)

// idb_scan_new_context (mode 0) for the access paths. When it fails: the trace (class 'S', level 1)
// "Unable to create db scan context: %d %d" with the condition and sub-code, and q_info says why,
// in the database server's own words when it refused (its limit of open scans, say), else in the
// library's text for the condition. Null then.
idb_scan_ctx* NewScanContext(uint32_t dbid, int setno, int fld_offs, int fld_cnt, const void* bitmap);
