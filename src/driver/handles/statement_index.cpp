// The index of live statement handles.
#include "driver/handles/statement_index.h"

#include "common/alloc_seam.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

bool StatementIndex::Add(const Statement* stmt) {
    std::lock_guard<std::mutex> hold(lock_);
    return alloc_try([&] { live_.insert(stmt); });
}

void StatementIndex::Remove(const Statement* stmt) {
    std::lock_guard<std::mutex> hold(lock_);
    live_.erase(stmt);
}

Statement* StatementIndex::Claim(const void* handle, bool mark) {
    std::lock_guard<std::mutex> hold(lock_);
    if (live_.find(handle) == live_.end())
        return nullptr;
    // Only a statement the index holds is read through the application's pointer.
    auto* stmt = static_cast<Statement*>(const_cast<void*>(handle));
    if (stmt->freeing_mark.load() != 0)
        return nullptr;
    if (mark)
        stmt->freeing_mark.store(1);
    return stmt;
}

StatementIndex& LiveStatements() {
    static StatementIndex index;
    return index;
}

} // namespace vrexdrv
