// The client handler's start on its inherited segment.
#include <cerrno>
#include <cstring>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/crypto/vrex_enc.h"
#include "server/process/child_link.h"
#include "server/process/listener.h"
#include "server/process/server_main.h"
#include "server/process/shared_segment.h"

namespace {

// The client handler's segment: mapped for the life of its process.
SharedSegment g_segment;

} // namespace

int child_connect(int socket, int segment) {
    gdebug_printf(GDEBUG_PROCESS, 2, "Vrex server connecting ...");
    if (net_startup() != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Unable to setup socket subsystem - terminating");
        return 1;
    }
    if (segment_attach(&g_segment, segment) != 0) {
        int err = errno;
        gdebug_printf(GDEBUG_PROCESS, 0, "Unable to map shared memory segment, errno %u: %s",
                      static_cast<unsigned>(err), gdebug_syserr_text(static_cast<unsigned>(err)));
        net_disconnect(socket);
        return 1;
    }
    if (g_segment.key_area != nullptr) {
        // The library is loaded by the session's first use of it (vrex_enc__ready): most sessions
        // never encrypt, and a handler's start is what a client waits for.
        if (!vrex_enc__available())
            vrex_enc__defer_init();
        child_set_key_area(g_segment.key_area);
    }
    child_set_channel(&g_segment, child_options().child_id);
    const int result = handle_connection(socket);
    // The connection is closed: what the listener has still to learn of the logins is told now.
    child_link_finish();
    return result;
}

bool child_config_refused(int socket, int segment) {
    net_disconnect(socket);
    if (segment_attach(&g_segment, segment) != 0)
        return true;
    child_set_channel(&g_segment, child_options().child_id);
    unsigned char payload[IPC_PAYLOAD_SIZE];
    std::memset(payload, 0, sizeof payload);
    int rc = ipc_request(IPC_CONFIG_INVALID, payload);
    return rc < 0 || rc == IPC_LOG_REASONS;
}
