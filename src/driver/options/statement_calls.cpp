// Statement attributes of one statement: the table's attributes sent with the statement's own
// server id, and the attributes only a statement answers (the row number asked of the server, the
// parameter set size, the rows-fetched pointer and the descriptor placeholders).
#include <cstring>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/options/options_entry.h"
#include "driver/options/statement_attributes.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

namespace {

// One byte each: their addresses are the placeholders.
const char kDescriptors[4] = {};

// Integer statement attributes are read into a SQLULEN: the kept 32-bit value is widened so
// that no upper byte of the application's variable keeps what it held before.
void write_ulen(SQLPOINTER value, uint32_t number) {
    const SQLULEN wide = number;
    if (value != nullptr)
        std::memcpy(value, &wide, sizeof wide);
}

} // namespace

SQLHDESC DescriptorPlaceholder(SQLINTEGER attribute) {
    return const_cast<char*>(&kDescriptors[attribute - SQL_ATTR_APP_ROW_DESC]);
}

SQLRETURN Statement::SetStmtAttr(SQLINTEGER attribute, SQLULEN value) {
    // Only the single parameter set and no rows-fetched pointer exist.
    if (attribute == SQL_ATTR_PARAMSET_SIZE)
        return value == 1 ? SQL_SUCCESS : VREX_POST_DIAG(*this, SQL_ERROR, Diag::InvalidAttributeValue);
    if (attribute == SQL_ATTR_ROWS_FETCHED_PTR)
        return value == 0 ? SQL_SUCCESS : VREX_POST_DIAG(*this, SQL_ERROR, Diag::InvalidAttributeValue);
    const StatementAttrRecord* r = FindStatementAttr(attribute);
    if (r == nullptr)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::StatementOptionNotSupported);
    if (r->set_refusal != Diag::Count)
        return VREX_POST_DIAG(*this, SQL_ERROR, r->set_refusal);
    if (r->field == nullptr)
        return SQL_SUCCESS;
    const uint32_t kept = TakeValue(r->take, value);
    if (r->send == nullptr) {
        options.*r->field = kept;
        return SQL_SUCCESS;
    }
    return SendAndKeep(*this, connection->session, server_id, options.*r->field, kept, r->send);
}

SQLRETURN Statement::GetStmtAttr(SQLINTEGER attribute, SQLPOINTER value) {
    if (attribute == SQL_ATTR_ROW_NUMBER) {
        auto request = NewRequest<GetRowNumberMessage>();
        if (!request)
            return SQL_ERROR;
        const int32_t rc = Ask(*request);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return static_cast<SQLRETURN>(rc);
        write_ulen(value, SqlAbstractMessage::At<RowNumberElement>(request->replyBody, 0)->value);
        return static_cast<SQLRETURN>(rc);
    }
    if (attribute == SQL_ATTR_PARAMSET_SIZE) {
        write_ulen(value, 1);
        return SQL_SUCCESS;
    }
    if (attribute >= SQL_ATTR_APP_ROW_DESC && attribute <= SQL_ATTR_IMP_PARAM_DESC) {
        if (value != nullptr) {
            const SQLHDESC handle = DescriptorPlaceholder(attribute);
            std::memcpy(value, &handle, sizeof handle);
        }
        return SQL_SUCCESS;
    }
    const StatementAttrRecord* r = FindStatementAttr(attribute);
    if (r == nullptr)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::StatementOptionUnknown);
    if (r->read_refusal != Diag::Count)
        return VREX_POST_DIAG(*this, SQL_ERROR, r->read_refusal);
    write_ulen(value, r->field != nullptr ? options.*r->field : 0);
    return SQL_SUCCESS;
}

SQLRETURN ApiSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    dbg_printf('A', 2, "SQLSetStmtAttr: hstmt=%p, attribute=%d, value=%p, stringLen=%d", statement,
               static_cast<int>(attribute), value, static_cast<int>(length));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->SetStmtAttr(attribute, reinterpret_cast<SQLULEN>(value)));
}

SQLRETURN ApiGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                         SQLINTEGER*) {
    dbg_printf('A', 2, "SQLGetStmtAttr: hstmt=%p, attribute=%d, value=%p, valueSize=%d", statement,
               static_cast<int>(attribute), value, static_cast<int>(buffer_length));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->GetStmtAttr(attribute, value));
}

} // namespace vrexdrv
