// ErrorData: one queued diagnostic of a session or a statement (native code, SQLSTATE, text and
// the source place that recorded it), kept oldest first in an ErrorDataList until the client
// fetches it with the Error request; and the queueing of the pending error as such a diagnostic.
//
// Threads: belongs to one session, used by one thread.
#pragma once

#include <cstdint>

#include "server/proto/constants.h"
#include "server/proto/cql_string.h"
#include "server/proto/lists.h"

class ErrorData : public XListElement, public ErrorConstants {
  public:
    // Code 0, three empty strings, line 0.
    ErrorData() = default;

    // Replaces every field; false when a text cannot be copied (the record is then incomplete).
    bool Set(int32_t code, const char* sqlstate, const char* text, const char* file, int32_t line);

    int32_t Code() const { return code_; }
    const String& Sqlstate() const { return sqlstate_; }
    const String& Text() const { return text_; }
    const String& File() const { return file_; }
    int32_t Line() const { return line_; }

  private:
    int32_t code_ = 0;
    String sqlstate_;
    String text_;
    String file_;
    int32_t line_ = 0;
};

class ErrorDataList : public TypedXList<ErrorData> {};

// Appends the pending error to list as a diagnostic and clears its code. With no error pending
// nothing is appended. False only when the record cannot be allocated.
bool QueueError(ErrorDataList& list);
