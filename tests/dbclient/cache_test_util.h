// Fixture of the read-ahead cache tests: the SHOP database of the record tests with 20 customers
// and a chain of 6 orders under C01, served by a zvdbsrv that offers block reads; an injected
// clock; and the requests the server received, as "class/code" texts and as frames.
#pragma once

#include <cstdlib>
#include <sstream>

#include "dbclient/cache/cache.h"
#include "record_test_util.h"

namespace cache_test {

inline int64_t g_now = 1000; // microseconds, advanced by the tests
inline int64_t test_clock() {
    return g_now;
}

// ZV_DBCACHE for the next open (null: unset).
inline void set_dbcache(const char* value) {
    if (value != nullptr)
        setenv("ZV_DBCACHE", value, 1);
    else
        unsetenv("ZV_DBCACHE");
    idb__cache_forget_setting();
}

} // namespace cache_test

class CacheTest : public RecordTest {
  protected:
    void SetUp() override {
        RecordTest::SetUp();
        std::string customers, orders;
        char line[64];
        for (int i = 1; i <= 20; ++i) {
            std::snprintf(line, sizeof line, "C%02d|N%02d\n", i, i);
            customers += line;
        }
        for (int i = 1; i <= 6; ++i) {
            std::snprintf(line, sizeof line, "%d|C01|%d|%d|note %d\n", i, 10 * i, i, i);
            orders += line;
        }
        root_.write("SHOP/CUSTOMERS.data", customers);
        root_.write("SHOP/ORDERS.data", orders);
        cache_test::g_now = 1000;
        idb__cache_set_clock(cache_test::test_clock);
        set_dbcache(nullptr);
    }
    void TearDown() override {
        RecordTest::TearDown();
        idb__cache_set_clock(nullptr);
        set_dbcache(nullptr);
    }

    static void set_dbcache(const char* value) { cache_test::set_dbcache(value); }

    // Block reads, scans and transactions offered; extra settings follow.
    bool start_cached(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--capabilities", "0x212"});
        return start(settings);
    }

    // Frames the server received after the handshake, without their length prefix and request id.
    std::vector<std::string> frames() const {
        std::vector<std::string> out;
        auto lines = srv_.captured();
        for (size_t i = 1; i < lines.size(); ++i)
            out.push_back(lines[i].size() > 18 ? lines[i].substr(18) : "");
        return out;
    }
    // "class/code" of every request after the handshake.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const std::string& f : frames()) {
            unsigned cls = 0, cls_hi = 0, code = 0, code_hi = 0;
            if (std::sscanf(f.c_str(), "%x %x %x %x", &cls, &cls_hi, &code, &code_hi) != 4)
                continue;
            out.push_back(std::to_string(cls | cls_hi << 8) + "/" + std::to_string(code | code_hi << 8));
        }
        return out;
    }
    // Requests received since the mark.
    std::vector<std::string> requests_since(size_t mark) const {
        auto all = requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())),
                                        all.end());
    }

    // A serial read of CUSTOMERS; the customer's name text, or "" on a condition.
    std::string next_customer(int db, int mode = 2) {
        CustomerRec r;
        if (idb_get(static_cast<uint32_t>(db), "CUSTOMERS", mode, status_, "@", &r, nullptr) != 0)
            return "";
        return std::string(r.name, 3);
    }
};
