// The parts of a compiled query: result-column titles and copies, FROM-entry copies.
#include "engine/query/query_items.h"

#include <cstdio>

#include "engine/util/panic.h"

QueryColumn::QueryColumn(const QueryColumn& other, uint32_t mode) : title(other.title), info(other.info) {
    // The prepare walk yields no copy, so it cannot build a column.
    if (mode == COPY_PREPARE)
        PANIC("QueryColumn copy constructor: use PrepareFullExprCopy()");
    // A constructor returns no status: a failed copy shows only as a null expr beside a source
    // that has one.
    if (other.expr != nullptr && other.expr->Copy(&expr, mode) != 0)
        expr.reset();
}

// An existing title is kept, and so is an existing heading; column 0 without a title becomes
// "COL#1".
void QueryColumn::SetDefaultTitle(int n) {
    if (!title.empty())
        return;
    char text[32];
    std::snprintf(text, sizeof text, "COL#%d", n + 1);
    title = text;
    if (info.heading == nullptr) {
        if (!info.owns_texts) {
            // Owning the texts from now on: the name the description points at is copied in.
            const char* name = info.name;
            info.SetOwner(1);
            info.SetName(name);
        }
        info.SetHeading(title.c_str());
    }
}

// Walks the expression in COPY_PREPARE mode; dummy only receives the result and must still be null
// afterwards.
void QueryColumn::PrepareFullExprCopy() {
    if (expr == nullptr)
        return;
    ExprPtr dummy;
    if (expr->Copy(&dummy, COPY_PREPARE) != 0)
        PANIC("QueryColumn::PrepareFullExprCopy failed");
    if (dummy != nullptr)
        PANIC("!dummy");
}

// access_owned stays empty in the copy, so the original must outlive every use of the copy's
// access.
TableRef::TableRef(const TableRef& other)
    : owns_access(0), from_idx(other.from_idx), qualifier(other.qualifier), owner(other.owner),
      table(other.table), alias(other.alias), oj_dep(other.oj_dep), hdl(other.hdl), db(other.db),
      access(other.access), view(other.view), view_from_idx(other.view_from_idx),
      view_occ_offset(other.view_occ_offset), subquery(other.subquery) {}

void TableRef::SetAccess(std::unique_ptr<VAccess> path) {
    // Read before the move, which leaves path null; the move also deletes a path the entry owned
    // before.
    access = path.get();
    access_owned = std::move(path);
    owns_access = 1;
}
