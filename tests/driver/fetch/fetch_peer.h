// The fetch tests' scripted peer: logged in to a server that offers batches, statements that run
// "SEL" with one INTEGER column bound, and the bytes of the execution and of the batches.
//
// Threads: one test thread; the peer runs its script on its own thread.
#pragma once

#include <gtest/gtest.h>
#include <sqlext.h>

#include <initializer_list>
#include <string>

#include "driver/stmt/stmt_entry.h"
#include "driver/stmt/stmt_peer.h"

namespace vrex_test {

constexpr uint16_t kExecDirect = 10, kFetch = 13, kFree = 15, kGetData = 17, kError = 9, kBulkFetch = 47;
constexpr uint32_t kId = 5;

// An ExecDirect of text without parameters for the server's statement id.
inline Bytes Direct(const std::string& text, uint32_t id = kId) {
    return ByteWriter().u32(id).raw(Str(text)).u16(0).bytes();
}

// A batch: its continuation status, then rows of 4-byte values (each row's values numbered from 1).
inline Bytes Batch(int16_t status, std::initializer_list<std::initializer_list<int32_t>> rows) {
    ByteWriter w;
    w.i16(status).u16(static_cast<uint16_t>(rows.size()));
    for (const auto& row : rows) {
        w.u16(static_cast<uint16_t>(row.size()));
        uint16_t number = 1;
        for (int32_t v : row)
            w.u16(number++).u8(0).u32(4).i32(v);
    }
    return w.bytes();
}

// A batch of count one-value rows holding first, first + 1, ...
inline Bytes Rows(int16_t status, int32_t first, int count) {
    ByteWriter w;
    w.i16(status).u16(static_cast<uint16_t>(count));
    for (int i = 0; i < count; ++i)
        w.u16(1).u16(1).u8(0).u32(4).i32(first + i);
    return w.bytes();
}

// A batch request of the statement the server numbers id.
inline Bytes BulkRequest(uint32_t id = kId) {
    return PlainRequest(kBulkFetch, WithId(id));
}

class FetchPeer : public StmtPeer {
  protected:
    // Allocates, binds column 1 to k_ and runs SEL.
    SQLHSTMT Select() { return Select(&k_, &ind_); }
    SQLHSTMT Select(SQLINTEGER* k, SQLLEN* ind) {
        SQLHSTMT stmt = Alloc();
        EXPECT_EQ(vrexdrv::ApiBindCol(stmt, 1, SQL_C_SLONG, k, 0, ind), SQL_SUCCESS);
        EXPECT_EQ(vrexdrv::ApiExecDirect(stmt, reinterpret_cast<const SQLCHAR*>("SEL"), SQL_NTS),
                  SQL_SUCCESS);
        return stmt;
    }
    // The login to a server that offers batches, and the allocation.
    void ScriptBulkLogin() {
        ScriptLogin("A.02.60");
        ScriptAlloc(kId);
    }
    // The execution of SEL on the statement the server numbers id.
    void ScriptSelect(uint32_t id = kId) {
        peer_.Expect(PlainRequest(kExecDirect, Direct("SEL", id)), "select")
            .Reply(PlainReply(0, OneIntegerColumn("K")));
    }

    SQLINTEGER k_ = 0;
    SQLLEN ind_ = 0;
};

} // namespace vrex_test
