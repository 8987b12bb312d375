// The handle registry: the one process-wide list of environments, through which every ODBC call
// finds its handle again by address and takes its call lock. Lock order: the list lock, then an
// environment's connections_mutex, then a connection's statements_mutex (the lookup chain), all
// left before a call lock is entered. Statements are found first through the index of live
// statements (statement_index.h), in constant time.
//
// Threads: any thread; the registry takes its own locks. A found handle comes back with its call
// lock held (a statement's: its connection's), left by Release* or by the caller's Held object.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "driver/base/list.h"
#include "driver/handles/environment.h"
#include "driver/handles/statement_index.h"

namespace vrexdrv {

// A handle found by the registry with its call lock held; the lock is left when this goes, unless
// Release() handed the object on (to a Remove operation, which leaves it).
template <class T> class Held {
  public:
    Held() = default;
    Held(T* object, CallLock& call_lock) : object_(object), lock_(call_lock, std::adopt_lock) {}
    explicit operator bool() const { return object_ != nullptr; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    T* get() const { return object_; }
    T* Release() {
        lock_.release();
        return std::exchange(object_, nullptr);
    }

  private:
    T* object_ = nullptr;
    std::unique_lock<CallLock> lock_;
};

class EnvironmentList : public TypedList<Environment> {
  public:
    void AddEnvironment(std::unique_ptr<Environment> env);
    // The handle's object with its call lock entered, or null. mark: the caller is about to free it.
    Environment* ValidEnvironment(const void* handle, bool mark);
    Connection* ValidConnection(const void* handle, bool mark);
    Statement* ValidStatement(const void* handle, bool mark);
    void ReleaseEnvironment(Environment* env);
    void ReleaseConnection(Connection* conn);
    void ReleaseStatement(Statement* stmt);
    // Leaves the environment's call lock, then deletes it under the list lock.
    void RemoveEnvironment(Environment* env);

    // The lookups wrapped in Held objects.
    Held<Environment> FindEnvironment(const void* handle, bool mark = false);
    Held<Connection> FindConnection(const void* handle, bool mark = false);
    Held<Statement> FindStatement(const void* handle, bool mark = false);

  private:
    std::recursive_mutex lock_;
};

// The one registry of the process; unloading the library deletes what is left in it.
// Inline: every call of the application asks for it.
inline EnvironmentList& Environments() {
    // Made first, so it is destroyed after the registry and the statements the registry deletes.
    LiveStatements();
    static EnvironmentList registry;
    return registry;
}

} // namespace vrexdrv
