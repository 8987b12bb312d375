// The Error handler: hands the newest diagnostic of the session or of a statement to the client and
// forgets it, so repeated requests return the diagnostics newest first until no data.
#include <cstring>

#include "server/session/handlers.h"
#include "server/session/message_handlers.h"

namespace {

// A statement diagnostic's source file from the server's source folder on: the part after the last
// "/src/" of an absolute name (the whole name when it has none).
const char* short_file_name(const char* file) {
    if (!file || file[0] != '/')
        return file;
    const char* cut = file;
    for (const char* hit = std::strstr(file, "/src/"); hit; hit = std::strstr(hit + 1, "/src/"))
        cut = hit + 5;
    return cut;
}

} // namespace

bool ServerExecute(ErrorMessage& m, SqlServer& server) {
    const bool session = m.statementId->value == SqlServerIdentifiers::SESSION_STATEMENT_ID;
    ErrorDataList* list = &server.errors;
    if (!session) {
        Statement* st =
            FindStatement(server, m.statementId->value, SqlAbstractMessage::HandlerName(m.MessageType()));
        if (!st) {
            m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
            return true;
        }
        list = &st->Errors();
    }
    ErrorData* newest = list->Last();
    if (!newest) {
        m.SetReturnCode(SqlServerIdentifiers::RETURN_NO_DATA_FOUND);
        return true;
    }
    const char* file = newest->File().Data();
    const bool copied = m.sqlstate->value.SetString(newest->Sqlstate()) &&
                        m.errorText->value.SetString(newest->Text()) &&
                        m.fileName->value.SetString(session ? file : short_file_name(file));
    if (!copied) {
        m.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR); // the diagnostic stays for a later request
        return true;
    }
    m.errorCode->value = newest->Code();
    m.lineNumber->value = static_cast<int16_t>(newest->Line());
    list->Remove(newest);
    return true;
}
