// A configuration in a temporary product tree with data-source, user and passwords files written
// by the test, and the "$b1|" form of a password made with OpenSSL under the client library's
// password key, so values are checked against an independent implementation.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "server/config/config.h"
#include "server/config/config_fixture.h"

namespace vrex_test {

// "$b1|" and the hexadecimal digits of password encrypted with AES-256-CBC (zero vector, block
// padding) under the password key the client library currently uses.
std::string encrypt_b1(const std::string& password);

class LoginFiles : public ConfigTree {
  protected:
    // Writes etc/odbc.dsn, etc/odbc.user and etc/odbc.pswd (0600) and sets up a configuration
    // whose [config] section holds the extra lines; its Setup is to give setup_result.
    void Load(const std::string& dsn, const std::string& users = "", const std::string& pswd = "",
              const std::string& extra = "", int setup_result = 0) {
        for (auto [name, text] : {std::pair{"etc/odbc.dsn", dsn}, std::pair{"etc/odbc.user", users},
                                  std::pair{"etc/odbc.pswd", pswd}})
            ASSERT_EQ(chmod(dir_.write(name, text).c_str(), 0600), 0);
        cfg_ = std::make_unique<Config>();
        ASSERT_EQ(cfg_->Setup(main_file("[config]\n" + extra).c_str()), setup_result);
    }
    std::string dsn_file() { return dir_.file("etc/odbc.dsn"); }
    std::string user_file() { return dir_.file("etc/odbc.user"); }
    std::unique_ptr<Config> cfg_;
};

} // namespace vrex_test
