// VDb's base behaviour: a database kind that cannot write, lock or rename refuses, and the
// specialised access-path factories that only an announcing database offers are engine faults.
#include "engine/mgmt/vdb.h"

#include <cctype>

#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// Failures of the base set q_status, carry the tag "vdb" in their trace and answer the status.
int vdb_err(int status, const char* name, int line) {
    // The line comes from the refusing method's own __LINE__, so the trace tells the refusals
    // apart although they share this helper. The caller gets the plain status back, while q_status
    // takes what qerr returns.
    q_status = qerr(status, name, "vdb", line);
    return status;
}

} // namespace

VDb::~VDb() = default;

int VDb::DbType() {
    return 0;
}

int VDb::SetItemAlias(const FieldHdl&, const char*) {
    return vdb_err(Q_SORRY, "Q_SORRY", __LINE__);
}

int VDb::SetTableAlias(const TableHdl&, const char*) {
    return vdb_err(Q_SORRY, "Q_SORRY", __LINE__);
}

int VDb::GetFtsField(const FieldHdl&, int*, int*) {
    return -1;
}

int VDb::FindFtsField(int, const char*) {
    return -1;
}

// Success without any work: a database whose paths need no preparation can leave this as it is.
int VDb::InitAccess(VAccess*, FieldList*) {
    return 0;
}

void VDb::ResetAccess(VAccess*) {}

// On false the output column is left untouched, so its contents mean nothing to the caller.
bool VDb::PlanDirect(VAccess*, FIELD_VALUE*, bool, DirectColumn*) {
    return false;
}

void VDb::LoadEveryColumn(VAccess*) {}

DirectCursor VDb::DirectRecord(VAccess*) {
    return {};
}

// No return follows the panic here or in the factories below, so they rely on PANIC never coming
// back.
VAccess* VDb::AddInAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    PANIC("VDb::AddInAccess");
}

VAccess* VDb::AddLikeAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    PANIC("VDb::AddLikeAccess");
}

VAccess* VDb::AddBetweenAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    PANIC("VDb::AddBetweenAccess");
}

VAccess* VDb::AddRelAccess(const TableHdl&, const IdxHdl&, int, OptimCandidate*, int) {
    PANIC("VDb::AddRelAccess");
}

VAccess* VDb::AddFtsAccess(const TableHdl&, const IdxHdl&, std::unique_ptr<FtsExprList>&&, int) {
    PANIC("VDb::AddFtsAccess");
}

int VDb::DeleteRecord(const TableHdl&, int) {
    return vdb_err(Q_READONLY, "Q_READONLY", __LINE__);
}

int VDb::InsertRecord(const TableHdl&, int, const ColumnValue*) {
    return vdb_err(Q_READONLY, "Q_READONLY", __LINE__);
}

int VDb::UpdateRecord(const TableHdl&, int, int, const ColumnValue*) {
    return vdb_err(Q_READONLY, "Q_READONLY", __LINE__);
}

// The transaction calls succeed without keeping any state, since the base refuses every record
// write and so has nothing to commit or undo.
int VDb::TxBegin(unsigned) {
    return 0;
}

// True holds for the base because no change of its own could survive a rollback. A database that
// writes records but keeps these empty transaction calls has to override this as well.
bool VDb::OffersTransactions() const {
    return true;
}

int VDb::TxCommit(unsigned) {
    return 0;
}

int VDb::TxRollback(unsigned) {
    return 0;
}

// Refuses before touching the locks map, so no entry is recorded for a lock that was not granted.
int VDb::Lock(const TableHdl&) {
    return vdb_err(Q_READONLY, "Q_READONLY", __LINE__);
}

int VDb::Unlock() {
    return vdb_err(Q_READONLY, "Q_READONLY", __LINE__);
}

// The old alias is cleared before the new name is read, so the argument must not point into the
// current alias, such as the result of Alias().
void VDb::SetName(const char* name) {
    name_.clear();
    if (name == nullptr)
        return;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char for
    // bytes above 127.
    for (const char* p = name; *p; ++p)
        name_ += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}
