// The catalog handlers: each runs the statement's catalog operation and hands its result
// description to the reply, whatever the outcome.
#include "server/proto/message_catalog.h"
#include "server/session/handlers.h"

bool ODBCColumnsMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.Columns(qualifier->value, owner->value, table->value, column->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool ForeignKeysMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.ForeignKeys(pkQualifier->value, pkOwner->value, pkTable->value, fkQualifier->value,
                             fkOwner->value, fkTable->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool GetTypeInfoMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value,
                                   [&](Statement& s) { return s.GetTypeInfo(type->value); });
    TakeDescription(st, *result);
    return true;
}

bool PrimaryKeysMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.PrimaryKeys(qualifier->value, owner->value, table->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool SpecialColumnsMessage::ServerExecute(SqlServer& server) {
    // Scope and nullability do not change what the engine can name.
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.SpecialColumns(columnType->value, qualifier->value, owner->value, table->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool StatisticsMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.Statistics(qualifier->value, owner->value, table->value, indexType->value, accuracy->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool TablePrivilegesMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.TablePrivileges(qualifier->value, owner->value, table->value);
    });
    TakeDescription(st, *result);
    return true;
}

bool TablesMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.Tables(qualifier->value, owner->value, table->value, tableType->value);
    });
    TakeDescription(st, *result);
    return true;
}
