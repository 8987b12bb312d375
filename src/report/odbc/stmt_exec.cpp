// Executing a statement and describing its result: each column named, set up, given its format,
// allocated and bound, then the rules' columns resolved against the new result.

#include <cstring>

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/parser/scanner.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

constexpr int kColNameSize = 1024;

} // namespace

int DbStmt::Exec(const char* sql) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    RPT_ASSERT(sql != nullptr);
    const int length = static_cast<int>(std::strlen(sql));
    if (debug_enabled('O', 2))
        debug_dump("DbStmt::Exec", sql, length);
    ClearResult();
    SQLRETURN rc = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), length);
    if (CheckCall(rc, "SQLExecDirect", __FILE__, __LINE__) != 0)
        return -1;
    return DescribeResult(true, col_map_find, "DbStmt::Exec");
}

int DbStmt::HandleResultSet(bool use_session_formats, ColNameFn naming) {
    return DescribeResult(use_session_formats, naming, "DbStmt::HandleResultSet");
}

int DbStmt::DescribeResult(bool use_session_formats, ColNameFn naming, const char* label) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    if (naming == nullptr)
        naming = col_map_find;
    ClearResult();
    rows_fetched_ = 0;
    SQLSMALLINT count = 0;
    if (CheckCall(SQLNumResultCols(stmt_, &count), "SQLNumResultCols", __FILE__, __LINE__) != 0)
        return -1;
    debug_print('O', 3, "%s result: %d columns", label, static_cast<int>(count));
    if (count < 0)
        count = 0;
    if (count > 0)
        columns_ = std::make_unique<DbColumn[]>(static_cast<std::size_t>(count));
    col_count_ = count;
    int rc = 0;
    for (int i = 0; i < col_count_; ++i) {
        if (SetUpColumn(i, use_session_formats, naming) != 0) {
            // The columns set up so far stay until the next result; the failed one is not counted,
            // so nothing reads a column without buffers.
            col_count_ = i;
            rc = -1;
            break;
        }
    }
    for (std::size_t r = 0; rc == 0 && r < rules_.size(); ++r)
        rc = rules_[r]->Prepare();
    // Named session formats are bound only while one result is described, so that the next
    // result binds them afresh; a failed description releases them too.
    session_->Formats().ResetColumns();
    return rc;
}

int DbStmt::SetUpColumn(int idx, bool use_session_formats, ColNameFn naming) {
    DbColumn& col = columns_[idx];
    const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(idx + 1);
    SQLCHAR name[kColNameSize] = {};
    SQLSMALLINT name_len = 0;
    SQLSMALLINT sql_type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLRETURN rc =
        SQLDescribeCol(stmt_, number, name, kColNameSize, &name_len, &sql_type, &size, &digits, &nullable);
    if (CheckCall(rc, "SQLDescribeCol", __FILE__, __LINE__) != 0)
        return -1;

    std::string qual;
    std::string ident;
    std::string title;
    if (naming(idx + 1, qual, ident, title) < 0) {
        qual.clear();
        ident = reinterpret_cast<const char*>(name);
        title = ident;
    }
    // A column size beyond what a text buffer may hold is the driver's fault; it is cut to the
    // largest int so the set-up's size checks see it.
    const int precision = size > static_cast<SQLULEN>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    if (col.Setup(*session_, ident.c_str(), title.c_str(), sql_type, precision, digits, nullable) != 0)
        return -1;

    Format& fmt = ChooseFormat(idx, use_session_formats, qual, ident);
    if (fmt.Init(*session_, col) != 0)
        return -1;
    col.SetFmt(&fmt);
    col.AllocValues();
    rc = SQLBindCol(stmt_, number, static_cast<SQLSMALLINT>(col.ValType()), col.ValPtr(), col.ValSize(),
                    col.IndPtr());
    return CheckCall(rc, "SQLBindCol", __FILE__, __LINE__);
}

Format& DbStmt::ChooseFormat(int idx, bool use_session_formats, const std::string& qual,
                             const std::string& ident) {
    if (use_session_formats) {
        FormatVector& session_formats = session_->Formats();
        if (Format* bound = session_formats.Find(idx))
            return *bound;
        Format* named = session_formats.Lookup(qual.empty() ? nullptr : qual.c_str(), ident.c_str());
        if (named != nullptr) {
            if (named->ColIdx() < 0) {
                named->SetColIdx(idx);
                return *named;
            }
            // The format serves another column of this result already: this one gets a copy.
            return Formats().AddCopy(*named, idx);
        }
    }
    return Formats().Add();
}

} // namespace rpt
