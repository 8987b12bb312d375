// A product tree in a temporary folder for the configuration tests: a settings-store user file
// naming <tmp>/etc and <tmp>/lib (and no machine file), and an etc folder holding empty odbc.dsn
// and odbc.user files, so a main file written there makes a valid configuration.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace vrex_test {

class ConfigTree : public ::testing::Test {
  protected:
    void SetUp() override {
        etc_ = dir_.path() + "/etc";
        ASSERT_EQ(mkdir(etc_.c_str(), 0700), 0);
        std::string registry = "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = " + etc_ +
                               "\nlib = " + dir_.path() + "/lib\n";
        env_.set("VREX_REGISTRY_USER", dir_.write("registry", registry).c_str());
        env_.set("VREX_REGISTRY_MACHINE", dir_.file("no-machine-registry").c_str());
        // Private like real ones (files that every user may read are warned about).
        for (const char* name : {"etc/odbc.dsn", "etc/odbc.user"})
            ASSERT_EQ(chmod(dir_.write(name, "").c_str(), 0600), 0);
    }
    // Writes the main file etc/<name> and returns its path.
    std::string main_file(const std::string& text, const std::string& name = "odbc.cfg") {
        return dir_.write("etc/" + name, text);
    }

    TempDir dir_{"cfg"};
    EnvGuard env_;
    std::string etc_;
};

} // namespace vrex_test
