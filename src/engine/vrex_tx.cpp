// Transactions through the engine interface.
#include "engine/mgmt/mgmt.h"
#include "engine/vrex.h"
#include "engine/vrex_prologue.h"

// Transaction calls go straight to the object mgmt() returns, with no handle to resolve.
int vrex_tx_active() {
    VREX_PROLOGUE("vrex_tx_active()");
    return mgmt().TxLevel();
}

int vrex_tx_autocommit(int mode) {
    VREX_PROLOGUE("vrex_tx_autocommit(mode=%d)", mode);
    // A positive code collapses to -1 here, whereas commit and rollback hand back the manager's
    // code unchanged.
    return mgmt().TxAutocommit(mode) == 0 ? 0 : -1;
}

int vrex_tx_capable() {
    VREX_PROLOGUE("vrex_tx_capable()");
    return mgmt().Dbs().OffersTransactions() ? 1 : 0;
}

int vrex_tx_commit() {
    VREX_PROLOGUE("vrex_tx_commit()");
    return mgmt().TxCommit();
}

int vrex_tx_rollback() {
    VREX_PROLOGUE("vrex_tx_rollback()");
    return mgmt().TxRollback();
}
