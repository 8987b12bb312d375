// ImageDb6's access-path operations: driving a path for the executor (start, fetch with the
// outer-join NULL row, init, reset) and the factories the optimiser calls.
#include "common/gdebug.h"
#include "engine/image/access.h"
#include "engine/util/panic.h"

namespace {

ImageDb6::Access* path_of(VAccess* access) {
    if (access == nullptr)
        PANIC("vacc");
    return static_cast<ImageDb6::Access*>(access);
}

} // namespace

int ImageDb6::StartAccess(VAccess* access) {
    Access* path = path_of(access);
    int r = path->Start();
    path->Effective()->ctx.flags &= ~(AccFlag_Exhausted | AccFlag_OuterDone);
    return r == 0 || r == 1 ? 0 : -1;
}

int ImageDb6::FetchAccess(VAccess* access, FieldList* fields) {
    Access* a = path_of(access)->Effective();
    // After the end (and the NULL row of an outer join) the path answers 1 until it is started
    // again.
    if (a->ctx.flags & AccFlag_Exhausted)
        return 1;
    int r = a->Execute();
    a->ctx.null_row = false;
    if (r == 0) {
        // The plan made with the offsets serves every row; a path never set up reads by the list.
        if (a->ctx.ofs_tab) {
            if (!a->ctx.loading.empty())
                LoadSlots(a->ctx.loading, a->ctx.recno, a->ctx.record);
        } else
            LoadFields(*fields, a->ctx.occ, a->ctx.recno, a->ctx.record, nullptr);
        return 0;
    }
    if (r != 1)
        return -1;
    ResetBoundExprs(fields, a->ctx.occ);
    bool settled = (a->ctx.flags & AccFlag_OuterDone) != 0;
    a->ctx.flags |= AccFlag_Exhausted;
    if (a->ctx.outer == 1 && !settled) {
        a->ctx.flags |= AccFlag_OuterDone;
        a->ctx.null_row = true;
        return 0;
    }
    return 1;
}

int ImageDb6::InitAccess(VAccess* access, FieldList* fields) {
    return path_of(access)->Init(fields);
}

void ImageDb6::ResetAccess(VAccess* access) {
    path_of(access)->Reset();
}

void* ImageDb6::GetAccess(VAccess* access) {
    Access* a = path_of(access)->Effective();
    if (a->ctx.outer == 1)
        a->ctx.flags |= AccFlag_OuterDone;
    return a;
}

VAccess* ImageDb6::AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) {
    return new SeqAccess(this, hdl, occ, outer);
}

VAccess* ImageDb6::AddFtsAccess(const TableHdl& hdl, const IdxHdl& occ, std::unique_ptr<FtsExprList>&& list,
                                int outer) {
    return new FtsAccess(this, hdl, occ, std::move(list), outer);
}
