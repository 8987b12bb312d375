// The catalog handlers: each runs the statement's catalog operation and hands its result
// description to the reply, whatever the outcome.
#include "server/session/handlers.h"
#include "server/session/message_handlers.h"

// The lambda runs inside RunOnStatement, so capturing the message by reference is enough. For an
// unknown id it is not run, st is null and TakeDescription does nothing. The function's true does
// not mean success; the outcome is in the reply's return code.
bool ServerExecute(ODBCColumnsMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        return s.Columns(m.qualifier->value, m.owner->value, m.table->value, m.column->value);
    });
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(ForeignKeysMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        // The three names of the primary key side go first, then the three of the foreign key
        // side; the order decides which table plays which part.
        return s.ForeignKeys(m.pkQualifier->value, m.pkOwner->value, m.pkTable->value, m.fkQualifier->value,
                             m.fkOwner->value, m.fkTable->value);
    });
    TakeDescription(st, *m.result);
    return true;
}

// The requested type code is the only argument; no table names are involved.
bool ServerExecute(GetTypeInfoMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value,
                                   [&](Statement& s) { return s.GetTypeInfo(m.type->value); });
    TakeDescription(st, *m.result);
    return true;
}

// noDataIsReported keeps its default of false, so a result of 100 is answered as success with no
// diagnostic queued.
bool ServerExecute(PrimaryKeysMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        return s.PrimaryKeys(m.qualifier->value, m.owner->value, m.table->value);
    });
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(SpecialColumnsMessage& m, SqlServer& server) {
    // Scope and nullability do not change what the engine can name.
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        // The column type leads here, ahead of the three names, unlike in the other catalog calls.
        return s.SpecialColumns(m.columnType->value, m.qualifier->value, m.owner->value, m.table->value);
    });
    TakeDescription(st, *m.result);
    return true;
}

// Index type and accuracy are passed through unchecked by this handler; interpreting them is left
// to the statement.
bool ServerExecute(StatisticsMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        return s.Statistics(m.qualifier->value, m.owner->value, m.table->value, m.indexType->value,
                            m.accuracy->value);
    });
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(TablePrivilegesMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        return s.TablePrivileges(m.qualifier->value, m.owner->value, m.table->value);
    });
    // The description is taken only after the operation has run, since it belongs to the result
    // just made.
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(TablesMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        // The table type filter follows the three names.
        return s.Tables(m.qualifier->value, m.owner->value, m.table->value, m.tableType->value);
    });
    TakeDescription(st, *m.result);
    return true;
}
