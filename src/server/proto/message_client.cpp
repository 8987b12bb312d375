// Reading and writing frames over the client session: the framing steps with the session's codec
// and secure flag.
#include "server/proto/message_frame.h"
#include "server/session/client.h"

int SqlAbstractMessage::ReadMessage(Client& session, std::unique_ptr<SqlAbstractMessage>& out) {
    const bool logged_in = session.server.HasFlag(SqlServer::FLAG_LOGGED_IN);
    return ReadRequestFrame(session, session.codec, session.secure != 0, out,
                            logged_in ? MAX_BODY : MAX_LOGIN_BODY);
}

bool SqlAbstractMessage::WriteMessage(Client& session) {
    return WriteReplyFrame(session, session.codec, session.secure != 0, *this);
}
