// The statement messages: executing SQL, fetching its rows and values, and the statement's cursor
// name and row counts. Members are declared in wire order: the request head, then the request
// body, then the reply data (after the return code).
//
// Threads: as message.h.
#pragma once

#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "server/proto/message.h"

class ExecDirectMessage final : public MessageOf<odbcproto::MSG_EXEC_DIRECT> {
  public:
    StatementId* const statementId = Head<StatementId>();
    StatementElement* const statement = Body<StatementElement>();
    ParameterDataSet* const parameters = Body<ParameterDataSet>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class ExecuteMessage final : public MessageOf<odbcproto::MSG_EXECUTE> {
  public:
    StatementId* const statementId = Head<StatementId>();
    ParameterDataSet* const parameters = Body<ParameterDataSet>();
};

// The reply's row belongs to the statement, which fills it again on the next fetch: the message
// forgets it instead of deleting it.
class FetchMessage final : public MessageOf<odbcproto::MSG_FETCH> {
  public:
    ~FetchMessage() override { replyData.Detach(); }
    bool ForgetReply() override {
        replyData.Detach();
        return true;
    }

    StatementId* const statementId = Head<StatementId>();
    ColumnNumberVectorElement* const columns = Body<ColumnNumberVectorElement>();
};

// As FetchMessage, for the statement's block of rows.
class BulkFetchMessage final : public MessageOf<odbcproto::MSG_BULK_FETCH> {
  public:
    ~BulkFetchMessage() override { replyData.Detach(); }
    bool ForgetReply() override {
        replyData.Detach();
        return true;
    }

    StatementId* const statementId = Head<StatementId>();
};

class FreeStmtMessage final : public MessageOf<odbcproto::MSG_FREE_STMT> {
  public:
    StatementId* const statementId = Head<StatementId>();
    FreeOptionElement* const option = Body<FreeOptionElement>();
};

class GetCursorNameMessage final : public MessageOf<odbcproto::MSG_GET_CURSOR_NAME> {
  public:
    StatementId* const statementId = Head<StatementId>();
    CursorNameElement* const cursorName = Reply<CursorNameElement>();
};

class GetDataMessage final : public MessageOf<odbcproto::MSG_GET_DATA> {
  public:
    StatementId* const statementId = Head<StatementId>();
    ColumnNumberElement* const column = Body<ColumnNumberElement>();
    FetchData* const data = Reply<FetchData>();
};

class GetRowNumberMessage final : public MessageOf<odbcproto::MSG_GET_ROW_NUMBER> {
  public:
    StatementId* const statementId = Head<StatementId>();
    RowNumberElement* const rowNumber = Reply<RowNumberElement>();
};

class PrepareMessage final : public MessageOf<odbcproto::MSG_PREPARE> {
  public:
    StatementId* const statementId = Head<StatementId>();
    StatementElement* const statement = Body<StatementElement>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
    NumberOfParametersElement* const numParams = Reply<NumberOfParametersElement>();
};

class RowCountMessage final : public MessageOf<odbcproto::MSG_ROW_COUNT> {
  public:
    StatementId* const statementId = Head<StatementId>();
    NumberOfRowsElement* const numRows = Reply<NumberOfRowsElement>();
};

class SetCursorNameMessage final : public MessageOf<odbcproto::MSG_SET_CURSOR_NAME> {
  public:
    StatementId* const statementId = Head<StatementId>();
    CursorNameElement* const cursorName = Body<CursorNameElement>();
};
