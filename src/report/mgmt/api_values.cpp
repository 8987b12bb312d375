// Engine access for the language-runtime host: the checks on the current statement, its columns,
// the values of the current row, fetching and the row count.

#include <sqlext.h>

#include <utility>

#include "report/format/fdev.h"
#include "report/format/outdev.h"
#include "report/mgmt/api.h"
#include "report/mgmt/api_current.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"

namespace rpt {
namespace {

// The statement that failed (or was never made) leaves no handle: it is no statement to read.
bool have_stmt() {
    return qstmt != nullptr && qstmt->Valid();
}

// Column n (from 1) of stmt, or null with 54 "Bad column index".
DbColumn* column_at(DbStmt& stmt, int n) {
    if (n < 1 || n > stmt.ColCount()) {
        api_fail(API_BAD_INDEX, "Bad column index", __FILE__, __LINE__);
        return nullptr;
    }
    return &stmt.Column(n - 1);
}

char column_class(const DbValue& value) {
    if (value.ValType() == SQL_C_CHAR)
        return API_CLASS_TEXT;
    if (value.IsDateTime() != 0)
        return API_CLASS_DATE;
    if (value.ValType() == SQL_C_LONG || value.ValType() == SQL_C_DOUBLE)
        return API_CLASS_NUMBER;
    return API_CLASS_OTHER;
}

} // namespace

DbStmt* api_current_stmt() {
    q_status = 0;
    if (!have_stmt()) {
        api_fail(API_NO_STMT, "No active SQL statement", __FILE__, __LINE__);
        return nullptr;
    }
    if (qdev_into == nullptr || qdev_into->Kind() != DEV_API || qdev_into->FormatType() != FMT_API) {
        api_fail(API_WRONG_DEVICE, "Wrong output device", __FILE__, __LINE__);
        return nullptr;
    }
    return qstmt.get();
}

int api_col_count(int* count) {
    DbStmt* stmt = api_current_stmt();
    if (count != nullptr)
        *count = stmt != nullptr ? stmt->ColCount() : 0;
    return q_status;
}

int api_col_info(int n, ApiColInfo* out) {
    DbStmt* stmt = api_current_stmt();
    DbColumn* col = stmt != nullptr ? column_at(*stmt, n) : nullptr;
    if (col == nullptr || out == nullptr)
        return q_status;
    out->sql_type = col->SqlType();
    out->val_type = col->ValType();
    out->col_class = column_class(*col);
    out->val_size = col->ValSize();
    out->title = col->Title() != nullptr ? col->Title() : "";
    return q_status;
}

int api_get_value(int n, int kind, ApiValue* out) {
    DbStmt* stmt = api_current_stmt();
    DbColumn* col = stmt != nullptr ? column_at(*stmt, n) : nullptr;
    if (col == nullptr)
        return q_status;
    if (kind != API_KIND_TEXT && kind != API_KIND_LONG && kind != API_KIND_REAL)
        return api_fail(API_BAD_RESULT, "Bad result type", __FILE__, __LINE__);
    ApiValue value;
    // A NULL leaves the bound buffer as the last row had it: it reads as empty, 0 and 0.0 instead.
    int rc = 0;
    if (!col->IsNull() && col->Val() != nullptr) {
        if (kind == API_KIND_TEXT) {
            const char* text = nullptr;
            rc = col->GetString(&text);
            if (rc == 0)
                value.text = text;
        } else if (kind == API_KIND_LONG) {
            rc = col->GetLong(&value.integer);
        } else {
            rc = col->GetDouble(&value.real);
        }
    }
    if (rc != 0)
        return api_fail(API_BAD_RESULT, "Data format conversion failed", __FILE__, __LINE__);
    if (out != nullptr)
        *out = std::move(value);
    return q_status;
}

int api_fetch() {
    DbStmt* stmt = api_current_stmt();
    if (stmt == nullptr)
        return q_status;
    const int rc = stmt->Fetch();
    if (rc > 0)
        return api_fail(API_NO_DATA, nullptr, __FILE__, __LINE__);
    if (rc < 0 && q_status == 0)
        return api_fail(97, nullptr, __FILE__, __LINE__);
    return q_status;
}

int api_rowcount(int* rows) {
    q_status = 0;
    if (rows != nullptr)
        *rows = 0;
    if (!have_stmt())
        return api_fail(API_NO_STMT, "No active SQL statement", __FILE__, __LINE__);
    int count = 0;
    if (qstmt->RowCount(count) != 0)
        return q_status != 0 ? q_status : api_fail(97, nullptr, __FILE__, __LINE__);
    if (rows != nullptr)
        *rows = count;
    return q_status;
}

} // namespace rpt
