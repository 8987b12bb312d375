// Fixture of the scan tests: a private copy of the LIB fixture database (tests/fixtures/scan), a
// zvdbsrv process serving it, helpers that run a scan call and read the result area back as
// entries, and the client library's state cleaned up after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbclient/conn/remote_status.h"
#include "dbclient/control/control.h"
#include "dbclient/idb.h"
#include "dbclient/scan/scan.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

// LIB numbering: items CODE 1, NAME 2, N 3, TAGS 4 (3 elements), CAT 5, TITLE 6; indexes BY-NAME
// 7 (ignores case), BY-CODE-N 8; full-text field on TITLE 9. Sets CATS 1, BOOKS 2. BOOKS elements:
// CODE 0, NAME 1, N 2, TAGS 3-5, CAT 6, TITLE 7.
inline constexpr int kCats = 1, kBooks = 2;
inline constexpr int kCode = 1, kName = 2, kN = 3, kCat = 5, kByName = 7, kByCodeN = 8, kTitleWords = 9;

struct ScanEntry {
    uint32_t recno = 0;
    std::string data; // the selected elements' bytes
};

struct ScanBlock {
    uint32_t next = 0, count = 0, size = 0;
    std::vector<ScanEntry> entries;
};

class ScanTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kArea = 32744;

    void SetUp() override {
        ASSERT_EQ(idb__init(), 0);
        const std::string from = std::string(VREX_SOURCE_DIR) + "/tests/fixtures/scan/LIB";
        std::filesystem::copy(from, root_.file("LIB"));
        area_.assign(kArea, 0xEE);
    }
    void TearDown() override {
        for (idb_scan_ctx* s : scans_)
            idb_scan_del_context(s);
        int32_t st[10];
        for (int dbid : opened_)
            idb_close(static_cast<uint32_t>(dbid), nullptr, 1, st);
    }

    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path(), "--capture", srv_.dir().file("capture")});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    int open(int mode = 1) {
        int dbid = idb_open((srv_.address() + "/LIB").c_str(), "", mode, status_);
        if (dbid > 0)
            opened_.push_back(dbid);
        return dbid;
    }
    // A context on set whose selection is the given elements (bitmap over the window [offs, offs+cnt)).
    idb_scan_ctx* context(int dbid, int set, int offs, int cnt, std::vector<uint8_t> bitmap) {
        idb_scan_ctx* s = idb_scan_new_context(static_cast<uint32_t>(dbid), 0, set, offs, cnt,
                                               bitmap.empty() ? nullptr : bitmap.data());
        if (s)
            scans_.push_back(s);
        return s;
    }
    // Forgets a context the test deletes itself.
    void forget(idb_scan_ctx* s) { std::erase(scans_, s); }

    // The result area as entries: each of 4 + rec_size bytes (4 for record number 0).
    ScanBlock block(const idb_scan_ctx* s) const { return read_block(area_.data(), s->rec_size); }
    static ScanBlock read_block(const uint8_t* area, uint32_t rec_size) {
        ScanBlock b;
        std::memcpy(&b.next, area, 4);
        std::memcpy(&b.count, area + 4, 4);
        std::memcpy(&b.size, area + 8, 4);
        size_t at = 12;
        for (uint32_t i = 0; i < b.count; ++i) {
            ScanEntry e;
            std::memcpy(&e.recno, area + at, 4);
            at += 4;
            if (e.recno != 0) {
                e.data.assign(reinterpret_cast<const char*>(area + at), rec_size);
                at += rec_size;
            }
            b.entries.push_back(e);
        }
        return b;
    }
    static std::vector<uint32_t> recnos(const ScanBlock& b) {
        std::vector<uint32_t> out;
        for (const ScanEntry& e : b.entries)
            out.push_back(e.recno);
        return out;
    }
    // Reads a key, chain or full-text scan to its end with idb_scan_next, after its first call.
    std::vector<uint32_t> drain(idb_scan_ctx* s, uint32_t size = kArea) {
        std::vector<uint32_t> all = recnos(block(s));
        for (int guard = 0; block(s).next != 0 && guard < 10000; ++guard) {
            if (idb_scan_next(s, size, area_.data()) != 0) {
                ADD_FAILURE() << "idb_scan_next failed: " << idb__last_status << "," << idb__last_subcode;
                break;
            }
            for (uint32_t r : recnos(block(s)))
                all.push_back(r);
        }
        return all;
    }

    int32_t status_[10] = {};
    std::vector<uint8_t> area_;
    vrex_test::TempDir root_{"scanroot"};
    vrex_test::ZvdbsrvProcess srv_;
    std::vector<int> opened_;
    std::vector<idb_scan_ctx*> scans_;
};

// A fixed-width character value padded with blanks.
inline std::string padded(const std::string& text, size_t width) {
    std::string s = text.substr(0, width);
    s.resize(width, ' ');
    return s;
}
