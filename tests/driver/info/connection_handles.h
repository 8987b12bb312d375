// A registered environment and connection of the driver module, for tests that call its entry
// points directly and set the connection's fields as a login would.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>

#include <cstring>
#include <string>

#include "driver/handles/connection.h"
#include "driver/handles/entry.h"
#include "driver/handles/sql_error.h"
#include "driver/info/info_entry.h"

namespace vrex_test {

class ConnectionHandles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS); }
    vrexdrv::Connection& conn() { return *static_cast<vrexdrv::Connection*>(dbc_); }

    // The fields a login fills in, as a session with an A.02.50 server on protocol A03 leaves them.
    void LogIn() {
        vrexdrv::Connection& c = conn();
        ASSERT_TRUE(c.data_source_name.SetString("vrextest"));
        ASSERT_TRUE(c.login_user.SetString("alice"));
        ASSERT_TRUE(c.server_version.SetString("A.02.50"));
        std::strcpy(c.server, "db.example");
        c.protocol = vrexdrv::Connection::kProtocolA03;
    }

    // SQLGetInfo of type answers a text (size 0) with its length, or a number of size 2 or 4
    // bytes with nothing written past it.
    void ExpectInfo(SQLUSMALLINT type, int size, const char* text, SQLUINTEGER number) {
        unsigned char buf[2048];
        std::memset(buf, 0xEE, sizeof buf);
        SQLSMALLINT len = -1;
        ASSERT_EQ(vrexdrv::ApiGetInfo(dbc_, type, buf, sizeof buf, &len), SQL_SUCCESS) << type;
        if (size == 0) {
            EXPECT_STREQ(reinterpret_cast<char*>(buf), text) << type;
            EXPECT_EQ(len, static_cast<SQLSMALLINT>(std::strlen(text))) << type;
            return;
        }
        SQLUINTEGER v = 0;
        if (size == 2) {
            SQLUSMALLINT narrow = 0;
            std::memcpy(&narrow, buf, 2);
            v = narrow;
        } else {
            std::memcpy(&v, buf, 4);
        }
        EXPECT_EQ(len, size) << type;
        EXPECT_EQ(v, number) << type;
        EXPECT_EQ(buf[size], 0xEE) << type << ": nothing past the value";
    }

    // The newest record SQLError returns for the connection (or, with a null one, the
    // environment) as "SQLSTATE native text"; empty when there is none.
    std::string ErrorLine(SQLHDBC dbc) {
        SQLCHAR state[6] = {};
        SQLCHAR text[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (vrexdrv::ApiError(env_, dbc, nullptr, state, &native, text, sizeof text, &len) != SQL_SUCCESS)
            return "";
        return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
               reinterpret_cast<char*>(text);
    }

    SQLHANDLE env_ = nullptr;
    SQLHANDLE dbc_ = nullptr;
};

} // namespace vrex_test
