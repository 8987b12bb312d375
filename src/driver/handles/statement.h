// Statement: the handle part of an ODBC statement (its owning connection, diagnostics and freeing
// mark). A statement has no call lock of its own: calls on it hold its connection's call lock.
//
// Threads: fields are guarded by the connection's call lock; the queue by its own lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/base/list.h"
#include "driver/handles/error_data.h"

namespace vrexdrv {

class Connection;

class Statement : public ListElement, public DiagQueue {
  public:
    explicit Statement(Connection* owner) : connection(owner) {}

    Connection* const connection;
    // 1 once a free has begun; lookups skip marked handles. Written under the statement list lock.
    std::atomic<int32_t> freeing_mark{0};
};

class StatementList : public TypedList<Statement> {};

} // namespace vrexdrv
