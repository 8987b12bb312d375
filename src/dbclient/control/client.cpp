// Creation of the process-wide client-library state (see client.h).
#include "dbclient/control/client.h"

#include <new>

#include "common/tcputil.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/settings.h"

namespace {
idb_client* g_client = nullptr;

idb_client* make_client() {
    auto* c = new (std::nothrow) idb_client;
    if (c == nullptr)
        return nullptr;
    try {
        c->shared_area.resize(IDB_SHARED_AREA_SIZE);
    } catch (const std::bad_alloc&) {
        delete c;
        return nullptr;
    }
    const idb_join_steps& steps = idb__join_steps();
    if (steps.set_credentials && steps.set_credentials(c, nullptr, nullptr) != 0) {
        delete c;
        return nullptr;
    }
    c->buffer.reset(Buffer_New());
    if (!c->buffer) {
        delete c;
        return nullptr;
    }
    Buffer_SetSendBuf(c->buffer.get(), c->shared_area.data(), IDB_SHARED_AREA_SIZE, 0);
    Buffer_SetRecvBuf(c->buffer.get(), c->shared_area.data(), IDB_SHARED_AREA_SIZE, 0);
    idb_settings& s = idb__settings();
    if (s.local_charset == -1)
        s.local_charset = s.default_charset;
    if (net_startup() != 0) {
        delete c;
        return nullptr;
    }
    return c;
}
} // namespace

idb_join_steps& idb__join_steps() {
    static idb_join_steps steps;
    return steps;
}

idb_client* idb__get_client(bool create) {
    if (g_client != nullptr || !create)
        return g_client;
    g_client = make_client();
    if (g_client == nullptr)
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
    return g_client;
}
