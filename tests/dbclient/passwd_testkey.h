// Test helpers for the encrypted password form: a key file holding a known key, installed through
// ZV_DBKEYFILE for the life of the object, and forms encrypted under that key by the openssl
// command-line tool (kept here as fixed vectors).
#pragma once

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace passwd_test {

// 00 01 02 ... 1f
inline const std::string kTestKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Sets (or, with an empty value, removes) an environment variable and restores it afterwards.
class EnvGuard {
  public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// A key file with the test key, named by ZV_DBKEYFILE while the object lives.
class TestKey {
  public:
    explicit TestKey(const std::string& contents = kTestKeyHex + "\n")
        : path_(dir_.write("key", contents)), env_("ZV_DBKEYFILE", path_) {}

  private:
    vrex_test::TempDir dir_{"passwd"};
    std::string path_;
    EnvGuard env_;
};

} // namespace passwd_test
