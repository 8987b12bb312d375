// The protocol's named constants, in the scopes the protocol classes inherit (besides their real
// base) so that the names are in scope in every element, message and statement: the results of
// statement and protocol operations, the pending-error codes, statement defaults and return codes.
//
// Threads: constants only.
#pragma once

#include <cstdint>

// Results of the server's statement and protocol operations (the handlers turn them into the
// reply's return code).
class CqlConstants {
  public:
    static constexpr int CQL_SUCCESS = 0;
    static constexpr int CQL_FAILURE = 0;
    static constexpr int CQL_OK = 1;
    static constexpr int CQL_NO_DATA = 100;
};

// The codes of the pending error (CqlError), with the text and SQLSTATE its table gives each.
class ErrorConstants {
  public:
    static constexpr int32_t ERR_NONE = 0;
    static constexpr int32_t ERR_NO_DATA = 100;
    static constexpr int32_t ERR_CURSOR_STATE = 1006;
    static constexpr int32_t ERR_FUNCTION_SEQUENCE = 1064;
    static constexpr int32_t ERR_INVALID_ARGUMENT = 1072;
    static constexpr int32_t ERR_MEMORY_ALLOCATION = 3008;
    static constexpr int32_t ERR_INTERNAL = 3028;
    static constexpr int32_t ERR_PROPERTY_UNKNOWN = 3048;
    // The failure site gave its own text and SQLSTATE (CqlError::SetMessage).
    static constexpr int32_t ERR_OWN_MESSAGE = -1;
};

// Statement option defaults a session starts with.
class StatementConstants {
  public:
    static constexpr int16_t DEFAULT_BOOKMARK_USE = 0;
    static constexpr int16_t DEFAULT_CONCURRENCY = 1;
    static constexpr int16_t DEFAULT_CURSOR_TYPE = 0;
};

// Return codes of the reply header and the statement id that addresses the session.
class SqlServerIdentifiers {
  public:
    static constexpr int16_t RETURN_SUCCESS = 0;
    static constexpr int16_t RETURN_NO_DATA_FOUND = 100;
    static constexpr int16_t RETURN_ERROR = -1;
    static constexpr uint32_t SESSION_STATEMENT_ID = 0;
};
