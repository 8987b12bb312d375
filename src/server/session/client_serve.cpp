// The request loop of a session (see client_session.h).
#include <cerrno>
#include <memory>

#include "common/gdebug.h"
#include "server/process/child_link.h"
#include "server/proto/message.h"
#include "server/session/client.h"
#include "server/session/client_session.h"
#include "server/session/request_table.h"
#include "server/session/request_watch.h"
#include "server/session/vrex_binding.h"

namespace {

// The watch over requests once the session has logged in (before that, the login deadline
// bounds the session).
std::unique_ptr<RequestWatch> watch_requests(Client& client) {
    const RequestWatch::Ends ends =
        child_segment_mapped() ? RequestWatch::Ends::Process : RequestWatch::Ends::Connection;
    return std::make_unique<RequestWatch>(client.socket, client.peerName, Vrex::LoginName(), ends);
}

int ServeRequests(Client& client) {
    std::unique_ptr<RequestWatch> watch;
    while (!client.server.HasFlag(SqlServer::FLAG_END_OF_SESSION)) {
        gdebug_printf(GDEBUG_DBCALL, 2, "\n-----");
        std::unique_ptr<SqlAbstractMessage> message;
        int rc = ReadMessage(client, message);
        if (rc == SqlAbstractMessage::READ_CLOSED)
            return 0;
        if (rc != SqlAbstractMessage::READ_OK) {
            // A driver that drops its connection is no server fault worth an error line.
            gdebug_printf(GDEBUG_DBCALL, errno == ECONNRESET ? 2 : 0,
                          "SqlAbstractMessage::ReadMessage(): failed");
            return -1;
        }
        if (watch)
            watch->Begin();
        const bool executed = ExecuteRequest(*message, client.server);
        if (watch)
            watch->Done();
        if (!executed) {
            gdebug_printf(GDEBUG_DBCALL, 0, "SqlAbstractMessage::ServerExecute(): failed");
            return -1;
        }
        if (watch && watch->Abandoned())
            return -1;
        // A client that left while its login waited gets no reply; its session simply ends.
        if (client.server.HasFlag(SqlServer::FLAG_CLIENT_GONE))
            return -1;
        if (client.server.HasFlag(SqlServer::FLAG_LOGGED_IN)) {
            client.LoginDone();
            if (!watch)
                watch = watch_requests(client);
        }
        if (!WriteMessage(client, *message)) {
            gdebug_printf(GDEBUG_DBCALL, 0, "SqlAbstractMessage::WriteMessage(): failed");
            return -1;
        }
        // A run of fetch requests is served by one message object.
        SqlAbstractMessage::Recycle(std::move(message));
    }
    return 0;
}

} // namespace

int ClientServe(Client& client) {
    const int rc = ServeRequests(client);
    // Replies held back for requests that came together go out whatever ended the session.
    return client.FlushReplies() ? rc : -1;
}
