// A logged-in connection against the scripted peer for the statement tests: the login steps, the
// statement's requests and replies written out field by field, and the logout at the end.
//
// Threads: one test thread; the peer runs its script on its own thread.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>

#include "driver/connect/login_bytes.h"
#include "driver/handles/connection.h"
#include "driver/info/connection_handles.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"
#include "support/bytes.h"

namespace vrex_test {

// One parameter value as the driver sends it: number, SQL type, null flag, length, bytes.
Bytes ParamValue(uint16_t number, int16_t sql_type, const Bytes& value);
Bytes NullParam(uint16_t number, int16_t sql_type);
// A statement id followed by the rest of a request body.
Bytes WithId(uint32_t id, const Bytes& rest = {});
// The reply body of a server diagnostic.
Bytes ServerDiag(const std::string& sqlstate, int16_t native, const std::string& text);
// The result description of one INTEGER column of that name (owner OWN, table T).
Bytes OneIntegerColumn(const std::string& name);

// The names a statement test writes its peer script with (`using namespace vrex_test::script;`).
namespace script {
using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::NullParam;
using vrex_test::OneIntegerColumn;
using vrex_test::ParamValue;
using vrex_test::PlainReply;
using vrex_test::PlainRequest;
using vrex_test::ServerDiag;
using vrex_test::Str;
using vrex_test::WithId;
} // namespace script

class StmtPeer : public ConnectionHandles {
  protected:
    // Scripts the login of a server of this version (native lengths of the usual layouts).
    void ScriptLogin(const std::string& version = "A.02.50");
    // Scripts the allocation of a statement that the server numbers id.
    void ScriptAlloc(uint32_t id);
    // Adds the logout (unless the script ends otherwise), starts the peer and logs in.
    void Go(bool logout = true);
    // Allocates a statement (after ScriptAlloc); null on failure.
    SQLHSTMT Alloc();
    // Logs out and checks the peer's script.
    void Done();
    // The newest diagnostic of the statement or connection as "SQLSTATE native text" ("" for none).
    static std::string Newest(vrexdrv::DiagQueue& queue);
    static vrexdrv::Statement& Of(SQLHSTMT stmt) { return *static_cast<vrexdrv::Statement*>(stmt); }

    OdbcSetup setup_;
    StubPeer peer_;
    std::string dsn_;
};

} // namespace vrex_test
