// Fixture of the transaction and lock tests: up to three zvdbsrv processes with the transaction
// capability, one client connection to each, the frames each server received, and the client's
// transaction state put back to no open level afterwards.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/trans/trans.h"
#include "support/bytes.h"
#include "support/zvdbsrv_process.h"

class TxClientTest : public ::testing::Test {
  protected:
    static constexpr const char* kTxCaps = "0x12"; // transactions and scans

    void SetUp() override { ASSERT_EQ(idb__init(), 0); }

    void TearDown() override {
        idb_client* c = idb__get_client(false);
        int32_t st[10] = {};
        if (c && c->tx_level > 0 && idb_rollback(0, 3, st) != 0)
            c->tx_level = 0;
        for (idb_server* s : opened_)
            idb__server_release(s);
        if (c)
            idb__close_unused_servers(c);
    }

    // Starts a server with the given settings (the transaction capability unless they name one).
    vrex_test::ZvdbsrvProcess& start(std::vector<std::string> settings = {}) {
        bool caps = false;
        for (const auto& s : settings)
            caps = caps || s == "--capabilities";
        if (!caps)
            settings.insert(settings.end(), {"--capabilities", kTxCaps});
        servers_.push_back(std::make_unique<vrex_test::ZvdbsrvProcess>());
        EXPECT_TRUE(servers_.back()->start(ZVDBSRV_PATH, settings));
        return *servers_.back();
    }

    // Connects to server i (remembered for release).
    idb_server* open(size_t i) {
        int32_t status[10] = {};
        idb_server* s = idb__open_connection("127.0.0.1", servers_[i]->port_text().c_str(), status);
        if (s)
            opened_.push_back(s);
        return s;
    }

    // Starts n servers with the default settings and connects to each: the connections in order,
    // or empty when one of them failed.
    std::vector<idb_server*> start_and_open(size_t n) {
        std::vector<idb_server*> conns;
        for (size_t i = 0; i < n; ++i) {
            start();
            idb_server* s = open(servers_.size() - 1);
            if (s == nullptr)
                return {};
            conns.push_back(s);
        }
        return conns;
    }

    // Frames server i received, as hex lines.
    std::vector<std::string> frames(size_t i) const { return servers_[i]->captured(); }

    // The frames of server i with class 3 and this code, in order.
    std::vector<std::string> requests(size_t i, uint8_t code) const {
        std::vector<std::string> out;
        char tail[16];
        std::snprintf(tail, sizeof tail, " 03 00 %02x 00", code);
        for (const std::string& f : frames(i))
            if (f.size() >= 29 && f.compare(17, 12, tail) == 0)
                out.push_back(f);
        return out;
    }

    // A request frame as the capture shows it: length prefix, id, class 3, code, then fields.
    static std::string frame(uint16_t id, uint8_t code, const std::vector<unsigned char>& fields) {
        std::vector<unsigned char> body(6 + fields.size());
        body[0] = static_cast<unsigned char>(id & 0xFF);
        body[1] = static_cast<unsigned char>(id >> 8);
        body[2] = 3;
        body[4] = code;
        std::copy(fields.begin(), fields.end(), body.begin() + 6);
        return vrex_test::hex_bytes(vrex_test::frame_of(body));
    }

    static idb_client* client() { return idb__get_client(false); }

    std::vector<std::unique_ptr<vrex_test::ZvdbsrvProcess>> servers_;
    std::vector<idb_server*> opened_;
};
