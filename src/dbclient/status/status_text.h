// Readable texts of a status array: idb_status_text turns any idb_status into one line that
// names the intrinsic and its mode, the class of the failure (DAEMON, REMOTE, ISAM, LOCK or a
// server failure) and its text, followed by the condition (and sub-code) in brackets. The text
// never fails: codes without a text give "Unknown status code".
//
// Threads: the lookups use constant tables only and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbclient/idb.h"

// The same with the buffer's length (0: unlimited); a longer message is cut to
// buffer_length - 1 characters and terminated. Returns 0.
int idb__status_text(const int32_t* status, char* buffer, std::size_t buffer_length, int32_t* length);

// The text of a condition without a class (codes from 100 on formatted with code % 100; -54 and
// -55 with the sub-code's sub-text in parentheses) into text (IDB_STATUS_TEXT_AREA bytes).
// 0, or -1 when the code has no text.
int idb__status_message(int32_t code, int32_t subcode, char* text);

// Class text and detail of a server failure (-801 to -806, -808 to -811, -813): the class text
// is returned (null for other codes) and the detail written into detail (IDB_STATUS_TEXT_AREA
// bytes).
const char* idb__server_status_message(int32_t code, int32_t subcode, char* detail);
