// Creation of the process-wide client-library state (see client.h).
#include "dbclient/control/client.h"

#include <memory>

#include "common/alloc_seam.h"
#include "common/tcputil.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/settings.h"
#include "dbclient/logon/logon.h"

namespace {
idb_client* g_client = nullptr; // made once, never freed

std::unique_ptr<idb_client> make_client() {
    std::unique_ptr<idb_client> c = alloc_new<idb_client>();
    if (!c || !alloc_try([&] { c->shared_area.reset(new uint8_t[IDB_SHARED_AREA_SIZE]); }))
        return nullptr;
    if (idb__set_credentials(c.get(), nullptr, nullptr) != 0)
        return nullptr;
    c->buffer.reset(Buffer_New());
    if (!c->buffer)
        return nullptr;
    // Send and receive get the same 32768 bytes, so code that needs something from a request after
    // its reply arrives must keep its own copy.
    Buffer_SetSendBuf(c->buffer.get(), c->shared_area.get(), IDB_SHARED_AREA_SIZE, 0);
    Buffer_SetRecvBuf(c->buffer.get(), c->shared_area.get(), IDB_SHARED_AREA_SIZE, 0);
    idb_settings& s = idb__settings();
    // idb__init reads the environment before it asks for the client, so default_charset is already
    // filled in on that path. With local -1 and default 1, local becomes 1; a charset already
    // chosen is kept, and without a default it stays -1.
    if (s.local_charset == -1)
        s.local_charset = s.default_charset;
    if (net_startup() != 0)
        return nullptr;
    return c;
}
} // namespace

idb_client* idb__get_client(bool create) {
    if (g_client != nullptr || !create)
        return g_client;
    g_client = make_client().release();
    if (g_client == nullptr)
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
    return g_client;
}
