// The session-level messages: statement allocation, connect and disconnect, diagnostics, the
// connection options and transactions, and the properties. Members are declared in wire order: the
// request head, then the request body, then the reply data (after the return code).
//
// Threads: as message.h.
#pragma once

#include "server/proto/element_result.h"
#include "server/proto/message.h"

class AllocStmtMessage final : public MessageOf<odbcproto::MSG_ALLOC_STMT> {
  public:
    StatementId* const statementId = Reply<StatementId>();
};

class ConnectMessage final : public MessageOf<odbcproto::MSG_CONNECT> {
  public:
    // The request carries the password.
    bool IsTraceable() const override { return false; }

    DataSource* const dataSource = Head<DataSource>();
    UserName* const userName = Head<UserName>();
    Password* const password = Head<Password>();
    VersionElement* const version = Reply<VersionElement>();
    NativeLengthValuesElement* const nativeLengths = Reply<NativeLengthValuesElement>();
};

class DisconnectMessage final : public MessageOf<odbcproto::MSG_DISCONNECT> {};

class ErrorMessage final : public MessageOf<odbcproto::MSG_ERROR> {
  public:
    StatementId* const statementId = Head<StatementId>();
    Sqlstate* const sqlstate = Reply<Sqlstate>();
    ErrorCodeElement* const errorCode = Reply<ErrorCodeElement>();
    ErrorText* const errorText = Reply<ErrorText>();
    FileName* const fileName = Reply<FileName>();
    LineNumber* const lineNumber = Reply<LineNumber>();
};

class SetAccessModeMessage final : public MessageOf<odbcproto::MSG_SET_ACCESS_MODE> {
  public:
    AccessModeElement* const accessMode = Head<AccessModeElement>();
};

class SetAutocommitMessage final : public MessageOf<odbcproto::MSG_SET_AUTOCOMMIT> {
  public:
    AutocommitModeElement* const autocommitMode = Head<AutocommitModeElement>();
};

class SetTransactionIsolationMessage final : public MessageOf<odbcproto::MSG_SET_TRANSACTION_ISOLATION> {
  public:
    TransactionIsolationLevelElement* const level = Head<TransactionIsolationLevelElement>();
};

class TransactMessage final : public MessageOf<odbcproto::MSG_TRANSACT> {
  public:
    TransactionTypeElement* const transactionType = Head<TransactionTypeElement>();
};

class GetPropMessage final : public MessageOf<odbcproto::MSG_GET_PROP> {
  public:
    StatementId* const statementId = Head<StatementId>();
    PropName* const propName = Body<PropName>();
    PropValue* const propValue = Reply<PropValue>();
};

class SetPropMessage final : public MessageOf<odbcproto::MSG_SET_PROP> {
  public:
    // A property value can carry a database password.
    bool IsTraceable() const override { return false; }

    StatementId* const statementId = Head<StatementId>();
    PropName* const propName = Body<PropName>();
    PropValue* const propValue = Body<PropValue>();
};
