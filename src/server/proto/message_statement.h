// The statement messages: executing SQL, fetching its rows and values, and the statement's cursor
// name and row counts. Members are declared in wire order: the request head, then the request
// body, then the reply data (after the return code).
//
// Threads: as message.h.
#pragma once

#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "server/proto/message.h"

class ExecDirectMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_EXEC_DIRECT; }

    StatementId* const statementId = Head<StatementId>();
    StatementElement* const statement = Body<StatementElement>();
    ParameterDataSet* const parameters = Body<ParameterDataSet>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class ExecuteMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_EXECUTE; }

    StatementId* const statementId = Head<StatementId>();
    ParameterDataSet* const parameters = Body<ParameterDataSet>();
};

// The reply's row belongs to the statement, which fills it again on the next fetch: the message
// forgets it instead of deleting it.
class FetchMessage final : public SqlAbstractMessage {
  public:
    ~FetchMessage() override { replyData.Detach(); }
    bool ServerExecute(SqlServer& server) override;
    bool ForgetReply() override {
        replyData.Detach();
        return true;
    }
    int MessageType() const override { return odbcproto::MSG_FETCH; }

    StatementId* const statementId = Head<StatementId>();
    ColumnNumberVectorElement* const columns = Body<ColumnNumberVectorElement>();
};

// As FetchMessage, for the statement's block of rows.
class BulkFetchMessage final : public SqlAbstractMessage {
  public:
    ~BulkFetchMessage() override { replyData.Detach(); }
    bool ServerExecute(SqlServer& server) override;
    bool ForgetReply() override {
        replyData.Detach();
        return true;
    }
    int MessageType() const override { return odbcproto::MSG_BULK_FETCH; }

    StatementId* const statementId = Head<StatementId>();
};

class FreeStmtMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_FREE_STMT; }

    StatementId* const statementId = Head<StatementId>();
    FreeOptionElement* const option = Body<FreeOptionElement>();
};

class GetCursorNameMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_GET_CURSOR_NAME; }

    StatementId* const statementId = Head<StatementId>();
    CursorNameElement* const cursorName = Reply<CursorNameElement>();
};

class GetDataMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_GET_DATA; }

    StatementId* const statementId = Head<StatementId>();
    ColumnNumberElement* const column = Body<ColumnNumberElement>();
    FetchData* const data = Reply<FetchData>();
};

class GetRowNumberMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_GET_ROW_NUMBER; }

    StatementId* const statementId = Head<StatementId>();
    RowNumberElement* const rowNumber = Reply<RowNumberElement>();
};

class PrepareMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_PREPARE; }

    StatementId* const statementId = Head<StatementId>();
    StatementElement* const statement = Body<StatementElement>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
    NumberOfParametersElement* const numParams = Reply<NumberOfParametersElement>();
};

class RowCountMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_ROW_COUNT; }

    StatementId* const statementId = Head<StatementId>();
    NumberOfRowsElement* const numRows = Reply<NumberOfRowsElement>();
};

class SetCursorNameMessage final : public SqlAbstractMessage {
  public:
    bool ServerExecute(SqlServer& server) override;
    int MessageType() const override { return odbcproto::MSG_SET_CURSOR_NAME; }

    StatementId* const statementId = Head<StatementId>();
    CursorNameElement* const cursorName = Body<CursorNameElement>();
};
