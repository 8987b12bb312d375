// Environment: an ODBC environment handle with its connections, diagnostics, freeing mark and
// locks.
//
// Threads: this_mutex is the call lock; connections_mutex guards the connection list (taken inside
// the registry's lookup chain, or under the call lock); the diagnostic queue has its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/base/list.h"
#include "driver/base/odbc_level.h"
#include "driver/handles/call_lock.h"
#include "driver/handles/connection.h"
#include "driver/handles/error_data.h"

namespace vrexdrv {

class Environment : public ListElement, public DiagQueue {
  public:
    // Under connections_mutex, appends the connection.
    void AddConnection(std::unique_ptr<Connection> conn);
    // Leaves the connection's call lock (held by the lookup) and deletes it under
    // connections_mutex. The connection must be in this environment.
    void RemoveConnection(Connection* conn);

    // Ends the transaction of every logged-in connection not being freed (transact/); each
    // failure is queued on its connection; the first non-zero outcome, or 0. The call lock is held.
    int32_t Transact(uint16_t type);

    ConnectionList connections;
    std::atomic<int32_t> freeing_mark{0};
    CallLock this_mutex;
    std::recursive_mutex connections_mutex;
    int32_t odbc_version = kLevel.env_version;
    // The ODBC version the application asked for (SQL_ATTR_ODBC_VERSION): the library keeps working
    // at its own level, but an application of ODBC 2 is told the ODBC 2 class of each state.
    // Read by SQLError on the handles below without this environment's call lock.
    std::atomic<bool> application_odbc2{false};
};

} // namespace vrexdrv
