// Reading and writing frames over the client session: the framing steps with the session's codec
// and secure flag (see client_session.h).
#include "server/proto/message_frame.h"
#include "server/session/client.h"
#include "server/session/client_session.h"

int ReadMessage(Client& client, std::unique_ptr<SqlAbstractMessage>& out) {
    const bool logged_in = client.server.HasFlag(SqlServer::FLAG_LOGGED_IN);
    return ReadRequestFrame(client, client.codec, client.secure != 0, out,
                            logged_in ? SqlAbstractMessage::MAX_BODY : SqlAbstractMessage::MAX_LOGIN_BODY);
}

bool WriteMessage(Client& client, SqlAbstractMessage& message) {
    return WriteReplyFrame(client, client.codec, client.secure != 0, message);
}
