// Connections of the driver module logged in to scripted peers, for tests of what a logged-in
// connection sends: the test names a data source for a peer, scripts the login and the requests
// after it, starts the peer and connects; Finish on the peer then tells whether every step passed.
//
// Threads: one test thread (each peer runs its script on its own thread).
#pragma once

#include <sql.h>

#include <string>

#include "driver/connect/connect_entry.h"
#include "driver/handles/error_data.h"
#include "driver/options/option_bytes.h"
#include "driver/support/odbc_fixture.h"

namespace vrex_test {

// The newest record of a queue as "SQLSTATE native text", taken off the queue; "" when empty.
inline std::string NewestDiag(vrexdrv::DiagQueue& queue) {
    auto r = queue.TakeNewest();
    if (!r)
        return "";
    return std::string(r->sqlstate.Text()) + " " + std::to_string(r->native) + " " + r->text.Text();
}

// Adds a data source of a new name pointing at peer; returns the name.
inline std::string PeerDsn(OdbcSetup& setup, const StubPeer& peer) {
    static int count = 0;
    const std::string dsn = "optpeer" + std::to_string(++count);
    setup.add_dsn(dsn, "Server = 127.0.0.1\nService = " + peer.port() + "\n");
    return dsn;
}

// SQLConnect of dbc as "joe" with password "secret" (the login ExpectPlainLogin scripts).
inline SQLRETURN ConnectJoe(SQLHDBC dbc, const std::string& dsn) {
    return vrexdrv::ApiConnect(dbc, reinterpret_cast<const SQLCHAR*>(dsn.c_str()), SQL_NTS,
                               reinterpret_cast<const SQLCHAR*>("joe"), SQL_NTS,
                               reinterpret_cast<const SQLCHAR*>("secret"), SQL_NTS);
}

} // namespace vrex_test
