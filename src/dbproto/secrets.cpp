// Secret bytes of the protocol's frames (see secrets.h).
#include "dbproto/secrets.h"

#include <algorithm>

#include "common/bytes.h"
#include "dbproto/protocol.h"

namespace {

constexpr std::size_t kHeader = 6;                      // request id, class, code
constexpr std::size_t kStatusBlockEnd = 4 + 2 + 10 * 4; // reply id, status; mask and ten values

} // namespace

bool idb_request_secret_span(const uint8_t* body, std::size_t len, uint32_t byte_order, std::size_t& from,
                             std::size_t& to) {
    if (len < kHeader)
        return false;
    auto u16 = [&](std::size_t at) -> std::size_t {
        if (at + 2 > len)
            return len; // a count that is not there reaches to the end
        return load16(body + at, static_cast<int32_t>(byte_order));
    };
    if (u16(2) != IDB_CLASS_DATABASE)
        return false;
    const std::size_t code = u16(4);
    if (code == IDB_REQ_LOGON_LEGACY || code == IDB_REQ_LOGON_STEP2) {
        from = kHeader;
        to = len;
        return true;
    }
    if (code != IDB_REQ_OPEN)
        return false;
    const std::size_t password_at = kHeader + 2 + u16(kHeader); // after the database name string
    from = std::min(password_at, len);
    to = std::min(from + 2 + u16(password_at), len);
    return true;
}

std::size_t idb_reply_secret_from(uint16_t request_class, uint16_t code) {
    return request_class == IDB_CLASS_DATABASE && code == IDB_REQ_LOGON_STEP1 ? kStatusBlockEnd : 0;
}
