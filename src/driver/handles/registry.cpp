// The registry's lookups: address match on unmarked handles, the lookup chain's locks left before
// the call lock is entered.
#include "driver/handles/registry.h"

#include <cassert>

#include "driver/handles/statement_index.h"

namespace vrexdrv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Marks the object when asked; true when it was unmarked (so the lookup found it).
template <class T> bool claim(T* object, const void* handle, bool mark) {
    // The address is compared before the mark is read, so only an object taken from the list is
    // dereferenced, not the application's value. Test and store are two steps: the caller must
    // hold the list's lock for two frees not to claim the same object.
    if (static_cast<const void*>(object) != handle || object->freeing_mark.load() != 0)
        return false;
    if (mark)
        object->freeing_mark.store(1);
    return true;
}

} // namespace

void EnvironmentList::AddEnvironment(std::unique_ptr<Environment> env) {
    Lock hold(lock_);
    Append(env.release());
}

Environment* EnvironmentList::ValidEnvironment(const void* handle, bool mark) {
    Environment* found = nullptr;
    {
        // First and Next take no position, so the list keeps the walk's place itself and the lock
        // has to cover the whole walk.
        Lock hold(lock_);
        for (Environment* env = First(); env && !found; env = Next())
            if (claim(env, handle, mark))
                found = env;
    }
    // Entered only after the list lock is left: waiting here for a running call must not block
    // lookups of other handles.
    if (found)
        found->this_mutex.lock();
    return found;
}

Connection* EnvironmentList::ValidConnection(const void* handle, bool mark) {
    Connection* found = nullptr;
    {
        Lock hold(lock_);
        for (Environment* env = First(); env && !found; env = Next()) {
            // Held for one environment at a time, and nested inside the list lock as the lock
            // order demands.
            Lock inner(env->connections_mutex);
            for (Connection* conn = env->connections.First(); conn && !found; conn = env->connections.Next())
                if (claim(conn, handle, mark))
                    found = conn;
        }
    }
    if (found)
        found->this_mutex.lock();
    return found;
}

Statement* EnvironmentList::ValidStatement(const void* handle, bool mark) {
    // The index answers every statement it holds; the walk remains for one it could not store.
    Statement* found = LiveStatements().Claim(handle, mark);
    // Claim also answers null for a statement being freed. The walk then meets it in its list, but
    // claim turns it down by its mark, so the result stays null.
    if (!found) {
        Lock hold(lock_);
        for (Environment* env = First(); env && !found; env = Next()) {
            Lock conns(env->connections_mutex);
            for (Connection* conn = env->connections.First(); conn && !found;
                 conn = env->connections.Next()) {
                Lock stmts(conn->statements_mutex);
                for (Statement* stmt = conn->statements.First(); stmt && !found;
                     stmt = conn->statements.Next())
                    if (claim(stmt, handle, mark))
                        found = stmt;
            }
        }
    }
    // The lock is the connection's, so calls on two statements of one connection run one after the
    // other.
    if (found)
        found->connection->this_mutex.lock();
    return found;
}

void EnvironmentList::ReleaseEnvironment(Environment* env) {
    env->this_mutex.unlock();
}

void EnvironmentList::ReleaseConnection(Connection* conn) {
    conn->this_mutex.unlock();
}

void EnvironmentList::ReleaseStatement(Statement* stmt) {
    stmt->connection->this_mutex.unlock();
}

void EnvironmentList::RemoveEnvironment(Environment* env) {
    // The call lock is a member of the object that Remove deletes, so it must be left first. The
    // caller may not use env after this.
    env->this_mutex.unlock();
    Lock hold(lock_);
    Remove(env);
}

Held<Environment> EnvironmentList::FindEnvironment(const void* handle, bool mark) {
    Environment* env = ValidEnvironment(handle, mark);
    // Held adopts the lock that ValidEnvironment has entered; it does not lock again.
    return env ? Held<Environment>(env, env->this_mutex) : Held<Environment>();
}

Held<Connection> EnvironmentList::FindConnection(const void* handle, bool mark) {
    Connection* conn = ValidConnection(handle, mark);
    return conn ? Held<Connection>(conn, conn->this_mutex) : Held<Connection>();
}

Held<Statement> EnvironmentList::FindStatement(const void* handle, bool mark) {
    Statement* stmt = ValidStatement(handle, mark);
    return stmt ? Held<Statement>(stmt, stmt->connection->this_mutex) : Held<Statement>();
}

void Environment::AddConnection(std::unique_ptr<Connection> conn) {
    Lock hold(connections_mutex);
    connections.Append(conn.release());
}

void Environment::RemoveConnection(Connection* conn) {
    Lock hold(connections_mutex);
    assert(conn->TheList() == &connections);
    // Left before Remove destroys it with the connection; connections_mutex stays held, so no walk
    // can be standing on this connection.
    conn->this_mutex.unlock();
    connections.Remove(conn);
}

void Connection::AddStatement(std::unique_ptr<Statement> stmt) {
    Lock hold(statements_mutex);
    // Must come before release() empties stmt. The result can be ignored because ValidStatement
    // walks the lists for a statement the index lacks.
    LiveStatements().Add(stmt.get());
    statements.Append(stmt.release());
}

int32_t Connection::StatementCount() {
    Lock hold(statements_mutex);
    return statements.Count();
}

void Connection::RemoveStatement(Statement* stmt) {
    Lock hold(statements_mutex);
    assert(stmt->TheList() == &statements);
    // This is the connection's own lock, the one ValidStatement entered, and it outlives the
    // statement deleted next.
    this_mutex.unlock();
    statements.Remove(stmt);
}

} // namespace vrexdrv
