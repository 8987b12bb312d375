// A registered environment and connection of the driver module, for tests that call its entry
// points directly and set the connection's fields as a login would.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>

#include "driver/handles/connection.h"
#include "driver/handles/entry.h"

namespace vrex_test {

class ConnectionHandles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS); }
    vrexdrv::Connection& conn() { return *static_cast<vrexdrv::Connection*>(dbc_); }

    SQLHANDLE env_ = nullptr;
    SQLHANDLE dbc_ = nullptr;
};

} // namespace vrex_test
