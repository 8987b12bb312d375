// SqlServer: session properties and the session's autocommit and transaction state.
#include "server/session/sql_server.h"

#include <strings.h>

#include "common/gdebug.h"
#include "engine/vrex.h"
#include "server/proto/element.h"
#include "server/session/vrex_binding.h"

namespace {

const char* NameText(const MessageStringElement& name) {
    return name.value.Data() ? name.value.Data() : "";
}

} // namespace

int SqlServer::GetProp(const MessageStringElement& name, MessageStringElement& value) {
    gdebug_printf('S', 3, "SqlServer::GetProp(propName=%s)", NameText(name));
    return Vrex::GetProp(name, value);
}

int SqlServer::SetProp(const MessageStringElement& name, const MessageStringElement& value) {
    const char* text = NameText(name);
    // The temporary data-source properties carry a database password; any other may as well, so
    // no value is ever written.
    if (strcasecmp(text, "TmpDsn_New") != 0 && strcasecmp(text, "TmpDsn_Add") != 0)
        gdebug_printf('S', 3, "SqlServer::SetProp(propName=%s, propValue=%s)", text, "********");
    return Vrex::SetProp(name, value);
}

int SqlServer::EndTransaction(bool commit) {
    // A level opened by BEGIN WORK is part of the one transaction, not a transaction of its own:
    // ending a single level would leave work reported as committed open to a later rollback.
    for (int level = TransactionActive(); level > 0; --level)
        if (const int result = commit ? vrex_tx_commit() : vrex_tx_rollback(); result != 0)
            return result;
    return 0;
}

int SqlServer::AutocommitOn() {
    // Switching on commits the transaction left open, so that nothing done before can be rolled
    // back afterwards; a failed commit leaves the mode as it was.
    if (!HasFlag(FLAG_AUTOCOMMIT)) {
        if (const int result = EndTransaction(true); result != 0)
            return result;
    }
    flags |= FLAG_AUTOCOMMIT;
    vrex_tx_autocommit(1);
    return 0;
}

int SqlServer::AutocommitOff() {
    // The engine refuses it where no database offers transactions: no change could be undone.
    if (const int result = vrex_tx_autocommit(0); result != 0)
        return result;
    flags &= ~FLAG_AUTOCOMMIT;
    return 0;
}

int SqlServer::TransactionActive() const {
    return vrex_tx_active();
}
