// Execution: the parameter pass that fills the pending message, the exchange that ends it, and the
// data-at-execution states between SQL_NEED_DATA and the last SQLParamData.
#include <sqlext.h>

#include "driver/handles/connection.h"
#include "driver/proto/messages.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

SQLRETURN Statement::ExecDirect(const String& text) {
    ClearResults();
    data_at_exec_state = kNoExecution;
    auto request = NewRequest<ExecDirectMessage>();
    if (!request)
        return SQL_ERROR;
    if (!SqlAbstractMessage::At<StatementElement>(request->requestBody, 0)->SetValue(text))
        return PostMemoryError(__FILE__, __LINE__);
    auto* set = SqlAbstractMessage::At<ParameterDataSet>(request->requestBody, 1);
    const SQLRETURN rc = BeginExecution(std::move(request), set);
    return rc == SQL_SUCCESS ? SendPending() : rc;
}

SQLRETURN Statement::Execute() {
    // The prepared description stays; only what a fetch left behind goes.
    ClearRows();
    data_at_exec_state = kNoExecution;
    auto request = NewRequest<ExecuteMessage>();
    if (!request)
        return SQL_ERROR;
    auto* set = SqlAbstractMessage::At<ParameterDataSet>(request->requestBody, 0);
    const SQLRETURN rc = BeginExecution(std::move(request), set);
    return rc == SQL_SUCCESS ? SendPending() : rc;
}

SQLRETURN Statement::ParamData(SQLPOINTER* token) {
    if (data_at_exec_state == kNeedData) {
        NameCurrentParameter(token);
        data_at_exec_state = kPutData;
        return SQL_NEED_DATA;
    }
    if (data_at_exec_state != kPutData)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::FunctionSequenceError);
    // A failed conversion leaves the state as it is, so that the application may cancel.
    ParameterDataList& sent = *parameter_set->parameters;
    const int32_t before = sent.Count();
    if (AppendParameter(*current_parameter) != SQL_SUCCESS)
        return SQL_ERROR;
    const SQLRETURN rc = ParameterPass(static_cast<Parameter*>(current_parameter->NextElement()));
    if (rc == SQL_NEED_DATA) {
        NameCurrentParameter(token);
        return SQL_NEED_DATA;
    }
    if (rc != SQL_SUCCESS) {
        // The current parameter is converted again by the next call: its value goes out once.
        while (sent.Count() > before)
            sent.Remove(sent.Last());
        return rc;
    }
    return SendPending();
}

SQLRETURN Statement::PutData(const void* data, SQLLEN length) {
    if (data_at_exec_state != kPutData)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::PutDataOutOfContext);
    Parameter& p = *current_parameter;
    if (!data || length == SQL_NULL_DATA) {
        p.ResetData(nullptr);
        return SQL_SUCCESS;
    }
    if (length == SQL_DEFAULT_PARAM)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ProceduresNotAvailable);
    if (length < 0 && length != SQL_NTS)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::InvalidArgumentValue);
    // A fixed-size value is copied: the application may reuse its buffer once the call returns.
    const int ok = p.AppendsData() ? p.AppendData(data, length) : p.CopyFixedData(data);
    if (ok != 1)
        return PostMemoryError(__FILE__, __LINE__);
    // More than a long parameter announced is refused rather than cut; the execution ends here, as
    // the application's driver manager ends it on the error, so nothing of it is stored.
    if (p.ExceedsAnnouncedLength()) {
        DropPendingExecution();
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::LongDataExceedsLength);
    }
    return SQL_SUCCESS;
}

void Statement::DropPendingExecution() {
    if (current_parameter)
        current_parameter->ResetData(nullptr);
    pending_message.reset();
    parameter_set = nullptr;
    current_parameter = nullptr;
    data_at_exec_state = kNoExecution;
}

SQLRETURN Statement::BeginExecution(std::unique_ptr<SqlAbstractMessage> request, ParameterDataSet* set) {
    pending_message = std::move(request);
    parameter_set = set;
    current_parameter = nullptr;
    auto list = alloc_new<ParameterDataList>();
    if (!list)
        return PostMemoryError(__FILE__, __LINE__);
    set->SetParameterList(std::move(list));
    const SQLRETURN rc = ParameterPass(parameters.First());
    if (rc == SQL_NEED_DATA)
        data_at_exec_state = kNeedData;
    return rc;
}

SQLRETURN Statement::ParameterPass(Parameter* from) {
    for (Parameter* p = from; p; p = static_cast<Parameter*>(p->NextElement())) {
        if (p->IsIgnored())
            continue;
        if (p->NeedsDataAtExec()) {
            current_parameter = p;
            return SQL_NEED_DATA;
        }
        if (AppendParameter(*p) != SQL_SUCCESS)
            return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN Statement::AppendParameter(Parameter& p) {
    if (p.Convert(*this, connection->native_lengths) != SQL_SUCCESS)
        return SQL_ERROR;
    auto data = alloc_new<ParameterData>();
    if (!data || !data->Setup(p.number, static_cast<int16_t>(p.sql_type), p.wire_value.get(), p.wire_length,
                              p.IsNull()))
        return PostMemoryError(__FILE__, __LINE__);
    parameter_set->parameters->Append(data.release());
    return SQL_SUCCESS;
}

void Statement::NameCurrentParameter(SQLPOINTER* token) {
    if (token)
        *token = current_parameter->bound_value;
    current_parameter->ResetData(nullptr);
}

SQLRETURN Statement::SendPending() {
    std::unique_ptr<SqlAbstractMessage> request = std::move(pending_message);
    parameter_set = nullptr;
    current_parameter = nullptr;
    data_at_exec_state = kNoExecution;
    int32_t kind;
    const int32_t rc = Exchange(*request, kind);
    // A success with information (1) describes the result too; its diagnostic is fetched.
    const bool answered = kind == FK_REPLY && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
    if (answered && request->HasResultSet() &&
        SetResultDescription(*SqlAbstractMessage::At<ResultSetDescription>(request->replyBody, 0)) != 0)
        return SQL_ERROR;
    return HandleMessageError(rc, kind);
}

} // namespace vrexdrv
