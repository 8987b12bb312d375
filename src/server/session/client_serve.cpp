// The request loop of a session (see client_session.h).
#include <cerrno>
#include <memory>

#include "common/gdebug.h"
#include "server/proto/message.h"
#include "server/session/client.h"
#include "server/session/client_session.h"

int ClientServe(Client& client) {
    while (!client.server.HasFlag(SqlServer::FLAG_END_OF_SESSION)) {
        gdebug_printf(GDEBUG_DBCALL, 2, "\n-----");
        std::unique_ptr<SqlAbstractMessage> message;
        int rc = SqlAbstractMessage::ReadMessage(client, message);
        if (rc == SqlAbstractMessage::READ_CLOSED)
            return 0;
        if (rc != SqlAbstractMessage::READ_OK) {
            // A driver that drops its connection is no server fault worth an error line.
            gdebug_printf(GDEBUG_DBCALL, errno == ECONNRESET ? 2 : 0,
                          "SqlAbstractMessage::ReadMessage(): failed");
            return -1;
        }
        if (!message->ServerExecute(client.server)) {
            gdebug_printf(GDEBUG_DBCALL, 0, "SqlAbstractMessage::ServerExecute(): failed");
            return -1;
        }
        if (!message->WriteMessage(client)) {
            gdebug_printf(GDEBUG_DBCALL, 0, "SqlAbstractMessage::WriteMessage(): failed");
            return -1;
        }
    }
    return 0;
}
