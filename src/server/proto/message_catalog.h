// The catalog messages: each names a statement and the tables or types to describe, and answers
// with the description of the result the statement then reads. Members are declared in wire order:
// the request head, then the request body, then the reply data (after the return code).
//
// Threads: as message.h.
#pragma once

#include "server/proto/element_result.h"
#include "server/proto/message.h"

// Lays out the requests that describe tables, columns, keys and types, using member initializers
// alone. Each Head, Body or Reply call creates an element, appends it to the matching base list
// and returns a plain pointer for access by name. Initializers run in declaration order, so moving
// a member within its list changes the wire format. The lists own the elements, and the pointers
// live as long as the message. A failed allocation leaves a null pointer and sets
// constructionFailed, on which CreateObject drops the message.
class ODBCColumnsMessage final : public MessageOf<odbcproto::MSG_COLUMNS> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    ColumnName* const column = Body<ColumnName>();
    // The base class is constructed first, so the return code already sits in replyStatus, which
    // is encoded ahead of this element.
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class ForeignKeysMessage final : public MessageOf<odbcproto::MSG_FOREIGN_KEYS> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const pkQualifier = Body<TableQualifier>();
    TableOwner* const pkOwner = Body<TableOwner>();
    TableName* const pkTable = Body<TableName>();
    // The second triple repeats the element classes of the first. Swapping the two would still
    // compile and decode, but would exchange the primary key table with the foreign key table.
    TableQualifier* const fkQualifier = Body<TableQualifier>();
    TableOwner* const fkOwner = Body<TableOwner>();
    TableName* const fkTable = Body<TableName>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class GetTypeInfoMessage final : public MessageOf<odbcproto::MSG_GET_TYPE_INFO> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TypeElement* const type = Body<TypeElement>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class PrimaryKeysMessage final : public MessageOf<odbcproto::MSG_PRIMARY_KEYS> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class SpecialColumnsMessage final : public MessageOf<odbcproto::MSG_SPECIAL_COLUMNS> {
  public:
    StatementId* const statementId = Head<StatementId>();
    // Unlike in the other table requests, an enumerated element precedes the qualifier here.
    SpecialColumnTypeElement* const columnType = Body<SpecialColumnTypeElement>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    // Scope and nullability follow the three name strings, so they can be decoded only once those
    // strings have been.
    SpecialColumnScopeElement* const scope = Body<SpecialColumnScopeElement>();
    NullabilityElement* const nullability = Body<NullabilityElement>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class StatisticsMessage final : public MessageOf<odbcproto::MSG_STATISTICS> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    // Index type and accuracy are both enumerated elements, so their order here is what keeps one
    // from being read as the other.
    IndexTypeElement* const indexType = Body<IndexTypeElement>();
    AccuracyElement* const accuracy = Body<AccuracyElement>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class TablePrivilegesMessage final : public MessageOf<odbcproto::MSG_TABLE_PRIVILEGES> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};

class TablesMessage final : public MessageOf<odbcproto::MSG_TABLES> {
  public:
    StatementId* const statementId = Head<StatementId>();
    TableQualifier* const qualifier = Body<TableQualifier>();
    TableOwner* const owner = Body<TableOwner>();
    TableName* const table = Body<TableName>();
    // Follows the table name, in the place where ODBCColumnsMessage has its column name.
    TableType* const tableType = Body<TableType>();
    ResultSetDescription* const result = Reply<ResultSetDescription>();
};
