// The ODBC 3 handle and attribute entry points behind the library's exports: each traces its call,
// finds its handle (SQL_INVALID_HANDLE when it is unknown), clears the handle's diagnostics, does
// its work and returns through the return-code trace.
//
// Threads: any thread; the registry's locks and the handle's call lock are taken here.
#pragma once

#include <sql.h>

#include <atomic>

namespace vrexdrv {

namespace entry_detail {
extern std::atomic<bool> g_set_up_done;
void SetUp();
} // namespace entry_detail

// The per-process set-up (the trace), run once at the first entry. Every call of the application
// comes through here: once set up, one load in the caller.
inline void EnterDriver() {
    if (!entry_detail::g_set_up_done.load(std::memory_order_acquire))
        entry_detail::SetUp();
}

SQLRETURN ApiAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN ApiFreeHandle(SQLSMALLINT type, SQLHANDLE handle);
SQLRETURN ApiCloseCursor(SQLHSTMT statement);
SQLRETURN ApiGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                        SQLINTEGER* length);
SQLRETURN ApiSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN ApiGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER buffer_length, SQLINTEGER* length);
SQLRETURN ApiSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);

} // namespace vrexdrv
