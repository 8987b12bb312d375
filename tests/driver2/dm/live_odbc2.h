// The ODBC 2 live tests' common ground: an environment and a connection handle through the driver
// manager against the live stack, freed (disconnected first) when the test ends, and the newest
// diagnostic record of the handles.
//
// Threads: the test's own thread.
#pragma once

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver/support/live_stack.h"

namespace vrex_test {

inline SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

class LiveOdbc2 : public ::testing::Test {
  protected:
    explicit LiveOdbc2(const char* database) : live_(database) {}
    // The environment and the connection handle, not yet connected.
    void AllocHandles() {
        ASSERT_EQ(SQLAllocEnv(&env_), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (dbc_ != SQL_NULL_HDBC) {
            SQLDisconnect(dbc_);
            SQLFreeConnect(dbc_);
        }
        if (env_ != SQL_NULL_HENV)
            SQLFreeEnv(env_);
    }
    // The newest record of the handles as "SQLSTATE native text" (empty when there is none).
    std::string Error(SQLHSTMT stmt) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512] = {};
        SQLSMALLINT length = 0;
        if (SQLError(env_, dbc_, stmt, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
            return "";
        return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
               reinterpret_cast<char*>(text);
    }

    LiveStack live_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

} // namespace vrex_test
