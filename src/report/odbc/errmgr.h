// The report engine's failure record: one status with the raising file and line, and the items
// (an optional ODBC diagnostic and a message of one or more lines) that explain it. The session
// holds the one record; q_status mirrors its status.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <string>
#include <vector>

namespace rpt {

struct DbErrItem {
    int sql_code = 0;
    bool has_state = false;
    std::string sql_state;
    std::string msg;
};

// The canned failures, in the order of their table.
enum class CannedFailure {
    InvalidCalcType,
    OdbcTypeUnsupported,
    FormFile,
    ConnIncomplete,
    InvalidDataType,
    ValuesCharRequired,
    PageLength,
    ColumnNotFound,
    ParamRange,
    ValuesIncompatible,
    WriteOutput,
};

class DbErrMgr {
  public:
    DbErrMgr() = default;
    ~DbErrMgr() { Clear(); }
    DbErrMgr(const DbErrMgr&) = delete;
    DbErrMgr& operator=(const DbErrMgr&) = delete;

    // Starts a new failure (code, file and line must be set); earlier items are dropped.
    void SetFailure(int err_code, const char* err_file, int err_line);
    void Clear();
    void AddItem(int sql_code, const char* sql_state, const char* msg);
    void Add(int sql_code, const char* sql_state, const char* msg);
    void Add(const char* msg);

    int ErrCode() const { return err_code_; }
    const char* ErrFile() const { return err_file_.empty() ? nullptr : err_file_.c_str(); }
    int ErrLine() const { return err_line_; }
    int ItemCount() const { return static_cast<int>(items_.size()); }

    bool HasSqlState(int idx) const;
    int SqlCode(int idx) const;
    const char* SqlState(int idx) const;
    const char* Msg(int idx) const;
    int LineCount(int idx) const;
    char* GetLine(char* buf, int size, int idx, int line_idx) const;

    // SetFailure with the canned status, then its item.
    void Raise(CannedFailure which, const char* file, int line);
    void ErrInvalidCalcType(const char* f, int l) { Raise(CannedFailure::InvalidCalcType, f, l); }
    void ErrOdbcTypeUnsupported(const char* f, int l) { Raise(CannedFailure::OdbcTypeUnsupported, f, l); }
    void ErrFormFile(const char* f, int l) { Raise(CannedFailure::FormFile, f, l); }
    void ErrConnIncomplete(const char* f, int l) { Raise(CannedFailure::ConnIncomplete, f, l); }
    void ErrInvalidDataType(const char* f, int l) { Raise(CannedFailure::InvalidDataType, f, l); }
    void ErrValuesCharRequired(const char* f, int l) { Raise(CannedFailure::ValuesCharRequired, f, l); }
    void ErrPageLength(const char* f, int l) { Raise(CannedFailure::PageLength, f, l); }
    void ErrColumnNotFound(const char* f, int l) { Raise(CannedFailure::ColumnNotFound, f, l); }
    void ErrParamRange(const char* f, int l) { Raise(CannedFailure::ParamRange, f, l); }
    void ErrValuesIncompatible(const char* f, int l) { Raise(CannedFailure::ValuesIncompatible, f, l); }
    void ErrWriteOutput(const char* f, int l) { Raise(CannedFailure::WriteOutput, f, l); }

  private:
    const DbErrItem& Item(int idx) const;

    int err_code_ = 0;
    std::string err_file_;
    int err_line_ = 0;
    std::vector<DbErrItem> items_;
};

// Name of an ODBC return code as failure explanations print it ("SQL_ERROR"), or null for a code
// without one.
const char* odbc_return_name(int rc);

} // namespace rpt
