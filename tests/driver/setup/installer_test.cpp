// ConfigDSN as the ODBC installer reaches it: SQLConfigDataSource loads the built library as the
// driver's Setup and calls it; without a window the attribute list is written as it is, into the
// private odbc.ini, and odbcinst lists the result.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <cstdio>
#include <memory>
#include <string>

#include "driver/support/odbc_fixture.h"

namespace {

using vrex_test::kTestDriverName;

class Installer : public ::testing::Test {
  protected:
    // attributes: entries separated by ";" (made NUL-separated here).
    static bool Config(WORD request, const std::string& attributes, HWND window = nullptr) {
        std::string list = attributes;
        for (char& ch : list)
            if (ch == ';')
                ch = '\0';
        list.push_back('\0');
        return SQLConfigDataSource(window, request, kTestDriverName, list.c_str()) != 0;
    }
    std::string Ini() const { return vrex_test::read_file(setup_.dir().file("odbc.ini")); }
    // Standard output of odbcinst run on the private files.
    static std::string Odbcinst(const std::string& arguments) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("odbcinst " + arguments + " 2>&1").c_str(), "r"),
                                                   pclose);
        std::string text;
        char buf[256];
        while (pipe && std::fgets(buf, sizeof buf, pipe.get()))
            text += buf;
        return text;
    }

    vrex_test::OdbcSetup setup_;
};

TEST_F(Installer, AddConfigureRemove) {
    const std::string start = Ini();
    // Added with only the keys the list names.
    EXPECT_TRUE(Config(ODBC_ADD_DSN, "DSN=Orders;Server=h1"));
    EXPECT_EQ(Ini(), start + "[Orders]\nDriver=VREX ODBC 3\nServer=h1\n\n");
    // Changed: the named keys are written (Password and Protocol normalised), the others stay.
    EXPECT_TRUE(Config(ODBC_CONFIG_DSN, "DSN=Orders;Service=7001;Password=yes;Protocol=a02;Other=ignored"));
    EXPECT_EQ(Ini(),
              start +
                  "[Orders]\nDriver=VREX ODBC 3\nServer=h1\nService=7001\nPassword=Yes\nProtocol=A02\n\n");
    EXPECT_TRUE(Config(ODBC_CONFIG_DSN, "DSN=Orders;Password=maybe;Protocol=x"));
    EXPECT_NE(Ini().find("Password=No\nProtocol=A03\n"), std::string::npos) << Ini();
    const std::string listed = Odbcinst("-q -s");
    EXPECT_NE(listed.find("[vrextest]\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("[Orders]\n"), std::string::npos) << listed;
    EXPECT_NE(Odbcinst("-q -s -n Orders").find("Service=7001"), std::string::npos);

    EXPECT_TRUE(Config(ODBC_REMOVE_DSN, "DSN=Orders"));
    EXPECT_EQ(Ini(), start);
    EXPECT_EQ(Odbcinst("-q -s").find("[Orders]"), std::string::npos);
}

TEST_F(Installer, RefusedRequestsWriteNothing) {
    const std::string start = Ini();
    EXPECT_FALSE(Config(ODBC_ADD_DSN, "Server=h1"));
    EXPECT_FALSE(Config(ODBC_ADD_DSN, "DSN=;Server=h1"));
    EXPECT_FALSE(Config(ODBC_REMOVE_DSN, "Server=h1"));
    // The installer refuses the name; the warning goes to standard error without a display.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Config(ODBC_ADD_DSN, "DSN=Bad[1];Server=h1"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "Vrex ODBC: Data source name contains illegal characters.\nThe data source cannot be created."),
        std::string::npos)
        << err;
    // With a window the setup dialog would ask; the library's host has no display and cancels.
    int window = 0;
    EXPECT_FALSE(Config(ODBC_ADD_DSN, "DSN=Shown;Server=h1", &window));
    EXPECT_EQ(Ini(), start);
}

} // namespace
