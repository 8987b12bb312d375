// A statement's life on its session, its columns and rules, and its result's release.

#include "report/odbc/stmt.h"

#include <climits>
#include <strings.h>

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/value.h"
#include "report/util/panic.h"

namespace rpt {

DbStmt::DbStmt(DbSession* session) : session_(session) {
    RPT_ASSERT(session != nullptr && session->Valid());
    if (session->Dbc() == SQL_NULL_HDBC) {
        session->Err().SetFailure(97, __FILE__, __LINE__);
        session->Err().Add(-1, "08003", "connection does not exist");
        return;
    }
    SQLHANDLE handle = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, session->Dbc(), &handle);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        session->CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        return;
    }
    if (rc == SQL_SUCCESS_WITH_INFO)
        session->TraceDiagnostics(SQL_NULL_HSTMT, 1, "DbStmt: SQLAllocHandle");
    stmt_ = static_cast<SQLHSTMT>(handle);
    session->LinkStmt(this);
    row_limit_ = session->row_limit;
}

DbStmt::~DbStmt() {
    if (qstmt.get() == this)
        (void)qstmt.release(); // the session's disconnect is destroying the current statement
    if (stmt_ != SQL_NULL_HSTMT) {
        SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        // A handle the driver refuses to free is left to it: it goes with the connection. The
        // refusal is recorded only when no failure is: the one being reported must stay.
        if (rc != SQL_SUCCESS && session_->Err().ErrCode() == 0)
            session_->CollectErrors(stmt_, rc, __FILE__, __LINE__);
        else if (rc != SQL_SUCCESS)
            session_->TraceDiagnostics(stmt_, 0, "DbStmt: SQLFreeHandle failed");
        session_->UnlinkStmt(this);
    }
    while (!rules_.empty())
        rules_.pop_back(); // newest first
    ClearResult();
}

int DbStmt::CheckCall(SQLRETURN rc, const char* call, const char* file, int line) {
    if (rc == SQL_SUCCESS)
        return 0;
    if (rc == SQL_SUCCESS_WITH_INFO) {
        session_->TraceDiagnostics(stmt_, 1, call);
        return 0;
    }
    session_->CollectErrors(stmt_, rc, file, line);
    return -1;
}

DbColumn& DbStmt::Column(int idx) {
    RPT_ASSERT(idx >= 0 && idx < col_count_);
    return columns_[idx];
}

DbColumn* DbStmt::FindColumn(const char* col_ident, int* idx) {
    RPT_ASSERT(col_ident != nullptr);
    for (int i = 0; i < col_count_; ++i) {
        if (strcasecmp(columns_[i].Ident(), col_ident) == 0) {
            if (idx != nullptr)
                *idx = i;
            return &columns_[i];
        }
    }
    if (idx != nullptr)
        *idx = -1;
    return nullptr;
}

CalcRule& DbStmt::AddRule() {
    rules_.push_back(std::make_unique<CalcRule>(*this));
    return *rules_.back();
}

CalcRule& DbStmt::Rule(int idx) {
    RPT_ASSERT(idx >= 0 && idx < RuleCount());
    return *rules_[static_cast<std::size_t>(idx)];
}

CalcRule* DbStmt::NextRule(const CalcRule& rule) {
    for (std::size_t i = 0; i < rules_.size(); ++i)
        if (rules_[i].get() == &rule)
            return i + 1 < rules_.size() ? rules_[i + 1].get() : nullptr;
    RPT_ASSERT(!"rule of another statement");
    return nullptr;
}

CalcRule* DbStmt::FirstBreakRule() {
    for (auto& rule : rules_)
        if (rule->BreakOccurred())
            return rule.get();
    return nullptr;
}

FormatVector& DbStmt::Formats() {
    if (!formats_)
        formats_ = std::make_unique<FormatVector>();
    return *formats_;
}

void DbStmt::ClearResult() {
    // The rules' columns point at formats of this result (the statement's own among them).
    for (auto& rule : rules_) {
        for (DbCalcCol* c = rule->FirstCalcCol(); c != nullptr; c = c->Next())
            c->SetFmt(nullptr);
        for (DbBreakCol* b = rule->FirstBreakCol(); b != nullptr; b = b->Next())
            b->SetFmt(nullptr);
    }
    columns_.reset();
    formats_.reset();
    flags_ &= ~(STMT_F_FETCHED | STMT_F_PUSHED_BACK | STMT_F_END);
    col_count_ = 0;
}

int DbStmt::RowCount(int& count) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    SQLLEN rows = 0;
    if (CheckCall(SQLRowCount(stmt_, &rows), "SQLRowCount", __FILE__, __LINE__) != 0)
        return -1;
    // A count beyond 32 bits is shown as the largest one rather than wrapped.
    count = rows > INT_MAX ? INT_MAX : rows < INT_MIN ? INT_MIN : static_cast<int>(rows);
    return 0;
}

} // namespace rpt
