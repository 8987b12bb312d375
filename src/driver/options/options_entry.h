// The statement attribute entry points behind the library's exports: each traces its call, finds
// its statement with its connection's call lock (SQL_INVALID_HANDLE when it is unknown), clears
// the statement's diagnostics, does its work and returns through the return-code trace.
//
// Threads: any thread; the registry's locks and the connection's call lock are taken here.
#pragma once

#include <sql.h>

namespace vrexdrv {

// The string length is not used: every value the driver takes is an integer.
SQLRETURN ApiSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
// The buffer length and the length pointer are not used: every answer is a 32-bit integer or a
// descriptor handle.
SQLRETURN ApiGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length,
                         SQLINTEGER* length);

// The fixed handle answered for one of the four descriptor attributes (10010 to 10013): distinct
// and never null, for applications that only compare them; no descriptor operation exists.
SQLHDESC DescriptorPlaceholder(SQLINTEGER attribute);

} // namespace vrexdrv
