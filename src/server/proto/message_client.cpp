// Reading and writing frames over the client session: the framing steps with the session's codec
// and secure flag.
#include "server/proto/message_frame.h"
#include "server/session/client.h"

int SqlAbstractMessage::ReadMessage(Client& session, std::unique_ptr<SqlAbstractMessage>& out) {
    return ReadRequestFrame(session, session.codec, session.secure != 0, out);
}

bool SqlAbstractMessage::WriteMessage(Client& session) {
    return WriteReplyFrame(session, session.codec, session.secure != 0, *this);
}
