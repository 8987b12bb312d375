// Hooks the credential choice, the logon and the audit replay into the connection layer's steps
// for new clients and joining connections, and builds the default audit record.
#include "dbclient/audit/audit.h"
#include "dbclient/control/client.h"
#include "dbclient/logon/logon.h"

void idb__install_logon_steps() {
    idb__default_audit_record(); // built once, at the first initialisation
    idb_join_steps& steps = idb__join_steps();
    steps.set_credentials = idb__set_credentials;
    steps.logon = idb__logon;
    steps.replay_audit = idb__replay_audit;
}
