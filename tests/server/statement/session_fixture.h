// A session connected through the engine to the stand-in database server, over a small database
// of the test's own (ITEMS: a number, a text, a real and a date, three records; NUMS: the numbers
// 1 to 41) in a private root; data source Cur may write, CurRO only read.
// One engine per process: SetUp starts the server and the engine, TearDown ends both.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "engine/vrex.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "server/proto/cql_error.h"
#include "server/session/vrex_binding.h"
#include "support/zvdbsrv_process.h"

namespace vrex_test {

class ServerSession : public LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        ASSERT_EQ(mkdir(dir_.file("db").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir_.file("db/CUR").c_str(), 0700), 0);
        dir_.write("db/CUR/schema", "item ID I2\nitem NAME X8\nitem PRICE E4\nitem DAY J2 date\nitem N I2\n"
                                    "set ITEMS detail\n  items ID NAME PRICE DAY\n"
                                    "set NUMS detail\n  items N\n" +
                                        std::string(ExtraSchema()));
        std::string nums;
        for (int n = 1; n <= 41; ++n)
            nums += std::to_string(n) + "\n";
        dir_.write("db/CUR/NUMS.data", nums);
        dir_.write("db/CUR/ITEMS.data", "1|alpha|1.5|2024-01-31\n2|beta|-2.25|1999-12-31\n3||0|2000-02-29\n");
        dir_.write("db.users", "dbuser password dbpass\n");
        // Transactions, logons, scans, full-text words: the sessions' tests begin and end transactions.
        ASSERT_TRUE(server_.start(ZVDBSRV_PATH, {"--root", dir_.file("db"), "--capabilities", "0x401a",
                                                 "--users", dir_.file("db.users")}));
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        vrex_init();
        vrex_set_client_version("A.04.00"); // a client that knows the data source's date option
        Load("[Cur]\nDatabase = " + server_.address() +
                 "/CUR\nLogin = dbuser\nPassword = dbpass\n"
                 "EnableWrite = full\nOptions = O3DT\n"
                 "[CurRO]\nDatabase = " +
                 server_.address() + "/CUR\nLogin = dbuser\nPassword = dbpass\n" +
                 MoreDataSources(server_.address() + "/CUR"),
             "[fred]\nPassword = fredpw\n");
        Vrex::SetConfig(cfg_.get());
        CqlError::Pending().ClearCode();
        ASSERT_EQ(Vrex::Connect("Cur", "fred", "fredpw", false), 1) << CqlError::Pending().Message().Data();
    }
    // Schema lines a test adds after ITEMS and NUMS.
    virtual const char* ExtraSchema() const { return ""; }
    // Data-source sections a test adds after Cur and CurRO (database: the test database's address).
    virtual std::string MoreDataSources(const std::string& /*database*/) const { return ""; }
    void TearDown() override {
        Vrex::Disconnect();
        vrex_exit();
        CqlError::Pending().ClearCode();
        Vrex::SetConfig(nullptr);
        vrex_enc__cleanup();
    }

    ZvdbsrvProcess server_;
};

} // namespace vrex_test
