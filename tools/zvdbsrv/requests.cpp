// The request table of zvdbsrv (see requests.h).
#include "zvdbsrv/requests.h"

namespace {

const ZvRequest kRequests[] = {
    {10, 3, "api compatibility", zv_api_compat, zv_api_compat_condition},
};

}  // namespace

const ZvRequest* zv_find_request(uint16_t req_class, uint16_t code) {
    for (const auto& r : kRequests)
        if (r.req_class == req_class && r.code == code) return &r;
    return nullptr;
}
