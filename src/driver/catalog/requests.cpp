// The catalog requests of a statement: one message per call, the server's answer described as a
// result set that is then fetched like a query's.
#include <sqlext.h>

#include <initializer_list>

#include "driver/handles/connection.h"
#include "driver/proto/messages.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

namespace {

// Copies texts into the string elements of body from position first on; false when one cannot be
// copied.
bool PutTexts(List& body, int16_t first, std::initializer_list<const String*> texts) {
    // Consecutive texts take consecutive positions: with first 1 and three texts, elements 1, 2
    // and 3 are filled. The list must follow the message's own element order.
    int16_t n = first;
    for (const String* text : texts)
        if (!SqlAbstractMessage::At<MessageStringElement>(body, n++)->SetValue(*text))
            return false;
    return true;
}

// Sets a number in the enumerated element at position n. It copies no text and so has no failure
// to report.
void PutCode(List& body, int16_t n, int32_t code) {
    SqlAbstractMessage::At<EnumeratedElement>(body, n)->value = code;
}

// Clears the current result, then sends an M whose body fill completes.
template <class M, class Fill> SQLRETURN Run(Statement& stmt, Fill fill) {
    stmt.ClearResults();
    auto request = stmt.NewRequest<M>();
    // No request could be made; the call ends here with nothing sent.
    if (!request)
        return SQL_ERROR;
    // A fill returns false just for a text that could not be copied, hence the memory error. The
    // half-filled request is dropped unsent.
    if (!fill(request->requestBody))
        return stmt.PostMemoryError(__FILE__, __LINE__);
    return stmt.RunDescribed(*request);
}

} // namespace

// Sends the request and turns the reply's first element into the statement's result description.
// Just a proper reply with SQL_SUCCESS is read that way; other outcomes, a warning code among
// them, go to HandleMessageError.
SQLRETURN Statement::RunDescribed(SqlAbstractMessage& request) {
    int32_t kind;
    const int32_t rc = Exchange(request, kind);
    if (kind == FK_REPLY && rc == SQL_SUCCESS)
        return SetResultDescription(*SqlAbstractMessage::At<ResultSetDescription>(request.replyBody, 0));
    return HandleMessageError(rc, kind);
}

SQLRETURN Statement::Tables(const String& qualifier, const String& owner, const String& table,
                            const String& type) {
    return Run<TablesMessage>(*this, [&](List& body) {
        return PutTexts(body, 0, {&qualifier, &owner, &table, &type});
    });
}

SQLRETURN Statement::Columns(const String& qualifier, const String& owner, const String& table,
                             const String& column) {
    return Run<ODBCColumnsMessage>(*this, [&](List& body) {
        return PutTexts(body, 0, {&qualifier, &owner, &table, &column});
    });
}

SQLRETURN Statement::Statistics(const String& qualifier, const String& owner, const String& table,
                                uint16_t unique, uint16_t accuracy) {
    return Run<StatisticsMessage>(*this, [&](List& body) {
        // The codes sit behind the three texts, which take positions 0 to 2.
        PutCode(body, 3, unique);
        PutCode(body, 4, accuracy);
        return PutTexts(body, 0, {&qualifier, &owner, &table});
    });
}

SQLRETURN Statement::PrimaryKeys(const String& qualifier, const String& owner, const String& table) {
    // Checked before Run, because Run clears the current result: a refused call leaves that result
    // in place.
    if (!connection->ServerHasPrimaryKeys())
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::PrimaryKeysNotSupported);
    return Run<PrimaryKeysMessage>(*this, [&](List& body) {
        return PutTexts(body, 0, {&qualifier, &owner, &table});
    });
}

// Both pointers must lead to three texts: qualifier, owner and table, in that order.
SQLRETURN Statement::ForeignKeys(const String* primary, const String* foreign) {
    // As with the primary keys, the refusal comes before anything is cleared or sent.
    if (!connection->ServerHasForeignKeys())
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ForeignKeysNotAvailable);
    return Run<ForeignKeysMessage>(*this, [&](List& body) {
        return PutTexts(body, 0,
                        {&primary[0], &primary[1], &primary[2], &foreign[0], &foreign[1], &foreign[2]});
    });
}

SQLRETURN Statement::SpecialColumns(uint16_t column_type, const String& qualifier, const String& owner,
                                    const String& table, uint16_t scope, uint16_t nullable) {
    return Run<SpecialColumnsMessage>(*this, [&](List& body) {
        // Here the texts do not start at 0: the column type takes position 0, the texts 1 to 3,
        // and scope and nullable 4 and 5.
        PutCode(body, 0, column_type);
        PutCode(body, 4, scope);
        PutCode(body, 5, nullable);
        return PutTexts(body, 1, {&qualifier, &owner, &table});
    });
}

SQLRETURN Statement::TablePrivileges(const String& qualifier, const String& owner, const String& table) {
    return Run<TablePrivilegesMessage>(*this, [&](List& body) {
        return PutTexts(body, 0, {&qualifier, &owner, &table});
    });
}

SQLRETURN Statement::GetTypeInfo(int16_t sql_type) {
    return Run<GetTypeInfoMessage>(*this, [&](List& body) {
        PutCode(body, 0, sql_type);
        // A body with just a code cannot fail to be filled.
        return true;
    });
}

} // namespace vrexdrv
