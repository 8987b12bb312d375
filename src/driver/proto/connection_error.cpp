// Connection::HandleMessageError: the connection's own queue, and the server's record of the
// session itself (statement id 0).
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"

namespace vrexdrv {

int32_t Connection::HandleMessageError(int32_t code, int32_t kind) {
    return HandleExchangeError(*this, session, 0, code, kind, true);
}

} // namespace vrexdrv
