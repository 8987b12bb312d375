// Statement: one ODBC statement handle, paired with a statement on the server by the id the server
// handed out at allocation. It owns its bound parameters, column bindings, result description,
// buffered row sets, diagnostics and the execution message that waits for data at execution.
// A statement has no call lock of its own: every call on it holds its connection's call lock.
//
// Threads: fields are guarded by the connection's call lock; the diagnostic queue by its own lock;
// the freeing mark is written under the connection's statement list lock.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/alloc_seam.h"
#include "driver/base/counted_string.h"
#include "driver/base/list.h"
#include "driver/handles/error_data.h"
#include "driver/options/statement_options.h"
#include "driver/proto/element_result.h"
#include "driver/proto/message.h"
#include "driver/results/result_column.h"
#include "driver/stmt/bound_column.h"
#include "driver/stmt/close_ahead.h"
#include "driver/stmt/param.h"
#include "driver/stmt/read_ahead.h"

namespace vrexdrv {

class Connection;
class ParameterDataSet;

class Statement : public ListElement, public DiagQueue {
  public:
    // Data-at-execution states.
    static constexpr int32_t kNoExecution = 0; // no execution waits for data
    static constexpr int32_t kNeedData = 1;    // stopped at the current parameter; not yet named
    static constexpr int32_t kPutData = 2;     // the current parameter was named; data arrives

    explicit Statement(Connection* owner) : connection(owner) {}
    // Reads the reply of a batch asked for ahead, then deletes the pending message, the row sets,
    // result description, parameters, diagnostics and column bindings, in that order.
    ~Statement() override;

    // The AllocStmtMessage exchange; 0, or the outcome of HandleMessageError (diagnostics here).
    int32_t Allocate();
    // The PrepareMessage exchange: the parameter count (when the server gives it) and the result
    // description of the reply. An ODBC return code.
    SQLRETURN Prepare(const String& text);
    // The statement side of an SQLFreeStmt option: drops a pending execution, the bindings or the
    // parameters, and sends the free request for the options the server handles. 0, the code of a
    // server's success with information, or -1; failure_kind (when given) receives the failure kind
    // of the exchange.
    int32_t FreeStmt(uint16_t option, int32_t* failure_kind = nullptr);
    // A new request about this statement, its id set; null with HY001 queued when it cannot be made.
    template <class M> std::unique_ptr<M> NewRequest() {
        auto request = alloc_new<M>();
        if (!request || request->constructionFailed) {
            PostMemoryError(__FILE__, __LINE__);
            return nullptr;
        }
        request->SetStatementId(server_id);
        return request;
    }
    // Sends the request on the connection's session: the code and failure kind of the exchange.
    int32_t Exchange(SqlAbstractMessage& request, int32_t& kind);
    // Exchange and HandleMessageError in one: 0 when the server succeeded. kind (when given)
    // receives the failure kind.
    int32_t Ask(SqlAbstractMessage& request, int32_t* kind = nullptr);
    // Turns the outcome of an exchange about this statement into its return code and diagnostics.
    int32_t HandleMessageError(int32_t code, int32_t kind);

    // Statement attributes (options/): ODBC return codes. Setting a kept attribute sends it to the
    // server for this statement; reading the row number asks the server.
    SQLRETURN SetStmtAttr(SQLINTEGER attribute, SQLULEN value);
    SQLRETURN GetStmtAttr(SQLINTEGER attribute, SQLPOINTER value);

    // Makes a result column of each of the reply's column descriptions, each attached to the first
    // binding with its number: SQL_SUCCESS, or SQL_ERROR ("HYC00" for a type without a column
    // class, "HY001") with no result left.
    SQLRETURN SetResultDescription(ResultSetDescription& description);
    // Drops the result columns and every row kept of the result.
    void ClearResults();
    // Drops the rows kept of the result (with a batch asked for ahead, its reply read first), the
    // end-of-data and failure marks; the current row goes.
    void ClearRows();

    // Column bindings and the description (describe.cpp, col_attributes.cpp).
    SQLRETURN BindCol(uint16_t number, int32_t c_type, void* buffer, int32_t buffer_length,
                      SQLLEN* length_indicator);
    // The result's column number (from 1); null when there is none. Inline: once per value.
    ResultColumn* ColumnAt(uint16_t number) {
        if (number == 0 || number > result_columns.Count())
            return nullptr;
        return result_columns.ItemAt(static_cast<int16_t>(number - 1));
    }
    // One attribute of one column: is_text tells whether text or number holds the answer. 0 or -1.
    int32_t ColAttributes(uint16_t column, uint16_t field, String& text, int32_t& number, bool& is_text);

    // Fetching (fetch.cpp, get_data.cpp): ODBC return codes.
    SQLRETURN Fetch();
    SQLRETURN GetData(uint16_t number, int32_t c_type, void* buffer, int32_t buffer_length,
                      SQLLEN* length_indicator);

    // Execution (execute*.cpp): ODBC return codes, SQL_NEED_DATA while data at execution is due.
    SQLRETURN ExecDirect(const String& text);
    SQLRETURN Execute();
    SQLRETURN ParamData(SQLPOINTER* token);
    SQLRETURN PutData(const void* data, SQLLEN length);

    // Catalog requests (catalog/): each clears the current result, asks the server and installs the
    // description of its answer. ODBC return codes; numeric options go to the server as given.
    SQLRETURN Tables(const String& qualifier, const String& owner, const String& table, const String& type);
    SQLRETURN Columns(const String& qualifier, const String& owner, const String& table,
                      const String& column);
    SQLRETURN Statistics(const String& qualifier, const String& owner, const String& table, uint16_t unique,
                         uint16_t accuracy);
    // HYC00 without asking when the server predates primary keys.
    SQLRETURN PrimaryKeys(const String& qualifier, const String& owner, const String& table);
    // The primary-key table's three texts, then the foreign-key table's; HYC00 without asking when
    // the server predates foreign keys.
    SQLRETURN ForeignKeys(const String* primary, const String* foreign);
    SQLRETURN SpecialColumns(uint16_t column_type, const String& qualifier, const String& owner,
                             const String& table, uint16_t scope, uint16_t nullable);
    SQLRETURN TablePrivileges(const String& qualifier, const String& owner, const String& table);
    SQLRETURN GetTypeInfo(int16_t sql_type);
    // Exchanges a request whose answer describes a result set and installs that description.
    SQLRETURN RunDescribed(SqlAbstractMessage& request);

  private:
    // Makes request the pending message with set (an element of it) as the parameter set, then
    // runs the parameter pass from the first parameter.
    SQLRETURN BeginExecution(std::unique_ptr<SqlAbstractMessage> request, ParameterDataSet* set);
    // Appends the values of the parameters from `from` to the end of the list, skipping ignored
    // ones: SQL_SUCCESS, SQL_NEED_DATA (current_parameter is the one that needs data) or SQL_ERROR.
    SQLRETURN ParameterPass(Parameter* from);
    // Converts p and appends its value to the parameter set.
    SQLRETURN AppendParameter(Parameter& p);
    // Names the current parameter to the application: its token, its value data dropped.
    void NameCurrentParameter(SQLPOINTER* token);
    // Exchanges the pending message and ends the execution.
    SQLRETURN SendPending();
    // Ends an execution waiting for data without sending anything: the pending message and the
    // data collected for the current parameter go.
    void DropPendingExecution();
    SQLRETURN FetchBulk();
    SQLRETURN FetchRow();
    // Row n of the last batch into the bound buffers and the columns' kept values.
    SQLRETURN StoreRow(uint32_t n);
    // Delivers the column's kept value (just set) into its binding, when bound.
    SQLRETURN StoreValue(ResultColumn& column);
    // Forgets every column's value of the current row.
    void ResetColumnValues();

  public:
    // The request that an execution holds while it waits for data at execution.
    std::unique_ptr<SqlAbstractMessage> pending_message;
    // The statement attributes: the connection's defaults at allocation, then this statement's own.
    StatementOptions options;
    BoundColumnList bound_columns;
    Connection* const connection;
    // The data-at-execution parameter being supplied; an element of parameters.
    Parameter* current_parameter = nullptr;
    // 1 once a free has begun; lookups skip marked handles.
    std::atomic<int32_t> freeing_mark{0};
    // The ParameterDataSet of the pending message, where converted values are appended.
    ParameterDataSet* parameter_set = nullptr;
    // The bound parameters in ascending order of parameter number (compared unsigned).
    ParameterList parameters;
    // The parameter markers the prepare reply counted; -1 unknown.
    int16_t server_parameter_count = -1;
    // The current result: one column per column the last prepare or execution described.
    ResultColumnList result_columns;
    int32_t data_at_exec_state = kNoExecution;
    uint32_t server_id = 0;
    int32_t end_of_data = 0;
    // The rows of the last batch, and the number of the next one to hand out.
    BulkRows bulk_rows;
    uint32_t next_bulk_row = 0;
    // The next batch, asked for while the application reads the rows kept.
    ReadAhead read_ahead{*this};
    // The close of an ended cursor, whose reply the next exchange reads.
    CloseAhead close_ahead{*this};
    // A bulk request failed: the rest of the result is unknown until the next execution.
    bool fetch_failed = false;
    // A fetch has placed a row whose values SQLGetData may read.
    bool has_current_row = false;
};

class StatementList : public TypedList<Statement> {};

} // namespace vrexdrv
