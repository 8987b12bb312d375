// The one pending error of the process: the first failure of a request records its code, text,
// SQLSTATE and source place; later failures leave it alone until the message handler queues it as a
// diagnostic and clears the code.
//
// Threads: process-wide and unlocked: one session per process, one thread.
#pragma once

#include "server/proto/constants.h"
#include "server/proto/cql_string.h"

#include <cstdint>

class CqlError : public ErrorConstants {
  public:
    // The process's pending error.
    static CqlError& Pending();

    // Records code with the text and SQLSTATE of the table when no error is pending. Returns 0,
    // the failure result of the operations that end with it.
    int Set(int32_t code, const char* file, int line);
    // Records code -1 with the site's own SQLSTATE and text when no error is pending. Returns 0.
    int SetMessage(const char* sqlstate, const char* text, const char* file, int line);
    // Forgets the pending code (the strings keep their last values).
    void ClearCode() { code_ = 0; }

    static const char* Text(int32_t code);
    static const char* Sqlstate(int32_t code);

    int32_t Code() const { return code_; }
    const String& File() const { return file_; }
    int Line() const { return line_; }
    const String& Message() const { return message_; }
    const String& State() const { return sqlstate_; }

  private:
    int32_t code_ = 0;
    String file_;
    int line_ = 0;
    String message_;
    String sqlstate_;
};

// Records a pending error with the calling site's place.
#define CQL_ERROR(code) CqlError::Pending().Set((code), __FILE__, __LINE__)
