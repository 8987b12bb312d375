// The temporary tables of a query's passes: making one, a failed set-up, loading a record.
#include "engine/query/query_tmp.h"

#include <new>

#include "engine/util/qfail.h"

QueryTmpPtr query_tmp_new() {
    QueryTmpPtr t(new (std::nothrow) TmpTable, [](TmpTable* p) { delete p; });
    if (t == nullptr) {
        tmp_alloc_failed(sizeof(TmpTable), __LINE__);
        TMPTBL_FAIL(Q_FAILED);
    }
    return t;
}

int query_tmp_setup_failed(TmpTable& t, int rc) {
    t.Close();
    if (q_status == 0)
        q_status = rc;
    return rc;
}

int query_tmp_load(TmpTable& t) {
    if (t.LoadRecord(0) == 0)
        return 0;
    if (q_status == 0)
        q_status = QERR(Q_FAILED);
    return -1;
}
