// Shared fixture of the connection tests: a zvdbsrv process per test, the client library's trace
// captured into a private file, the process-wide settings restored afterwards, and every
// connection the test opened released at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/control/settings.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

class ConnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(idb__init(), 0);
        saved_ = idb__settings();
        trace_path_ = trace_dir_.file("client.log");
        trace_ = std::fopen(trace_path_.c_str(), "w");
        ASSERT_NE(trace_, nullptr);
        gdebug_set_output_ex(trace_, 1);
        gdebug_set_flags_ex("P2I2", 0);
    }

    void TearDown() override {
        for (idb_server* s : opened_)
            idb__server_release(s);
        idb__settings() = saved_;
        gdebug_set_flags_ex("", 0);
        gdebug_set_output_ex(nullptr, 1);
        std::fclose(trace_);
    }

    bool start(const std::vector<std::string>& settings = {}) { return srv_.start(ZVDBSRV_PATH, settings); }

    // Opens (or finds) the connection to host at the test server's port; remembered for release.
    idb_server* open(const std::string& host = "127.0.0.1") {
        int32_t status[10] = {};
        idb_server* s = idb__open_connection(host.c_str(), srv_.port_text().c_str(), status);
        if (s)
            opened_.push_back(s);
        return s;
    }

    std::string trace() {
        std::fflush(trace_);
        return vrex_test::read_file(trace_path_);
    }

    // Number of times text occurs in the trace.
    int trace_count(const std::string& text) {
        std::string t = trace();
        int n = 0;
        for (size_t p = t.find(text); p != std::string::npos; p = t.find(text, p + 1))
            ++n;
        return n;
    }

    // Sends a request with no fields (only the header) and reads its reply: idb__call_server's result.
    int probe(idb_server* s, uint16_t cls = 3, uint16_t code = 77) {
        idb__new_request(s, cls, code);
        return idb__call_server(s);
    }

    Buffer* buffer() { return idb__get_client(false)->buffer.get(); }

    vrex_test::ZvdbsrvProcess srv_;
    vrex_test::TempDir trace_dir_{"conntest"};
    std::string trace_path_;
    FILE* trace_ = nullptr;
    idb_settings saved_;
    std::vector<idb_server*> opened_;
};
