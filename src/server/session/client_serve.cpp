// The request loop of a session (see client_session.h).
#include "server/session/client_session.h"

#include "common/gdebug.h"
#include "server/session/client.h"

int ClientServe(Client& client) {
    (void)client;
    gdebug_printf(GDEBUG_DBCALL, 0, "SqlAbstractMessage::ReadMessage(): failed");
    return -1;
}
