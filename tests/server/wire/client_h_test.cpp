// A client with byte order 'H', each frame written out in full: AllocStmt, an ExecDirect of a SELECT
// with one INTEGER parameter, a BulkFetch of its rows, and an Error after a failing Prepare. The
// statement id is the one the AllocStmt reply hands out; every other byte is literal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "server/wire/wire_calls.h"
#include "server/wire/wire_host.h"

namespace wire_test {
namespace {

std::string hex_of(const Bytes& b) {
    std::string out;
    char part[4];
    for (uint8_t v : b) {
        std::snprintf(part, sizeof part, "%02X ", v);
        out += part;
    }
    return out;
}

class WireHighFirst : public WireHost {
  protected:
    // Sends the request and compares the whole reply frame.
    void Expect(const char* name, const Bytes& request, const Bytes& reply) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(conn_.send(request));
        Bytes head, body;
        ASSERT_EQ(conn_.recv(4, head), Got::Ok);
        ASSERT_EQ(conn_.recv(vrex_test::load32(head, 0, ByteOrder::Big), body), Got::Ok);
        head.insert(head.end(), body.begin(), body.end());
        EXPECT_EQ(hex_of(head), hex_of(reply));
    }
    WireConn conn_;
};

TEST_F(WireHighFirst, AllocExecDirectBulkFetchAndError) {
    ASSERT_TRUE(StartHost());
    ClientSession s(conn_, 'H');
    ASSERT_TRUE(Login(conn_, s));

    // AllocStmt: n = 0, id 0; the reply n = 6, return code 0, the statement id.
    ASSERT_TRUE(conn_.send(hex("00 00 00 00 00 00")));
    Bytes alloc;
    ASSERT_EQ(conn_.recv(10, alloc), Got::Ok);
    EXPECT_EQ(Bytes(alloc.begin(), alloc.begin() + 6), hex("00 00 00 06 00 00"));
    const Bytes id_bytes(alloc.begin() + 6, alloc.end());
    ASSERT_NE(id_bytes, hex("00 00 00 00"));
    const std::string id = hex_of(id_bytes);

    // ExecDirect "SELECT ID, NAME FROM ITEMS WHERE ID > ?" with parameter 1 = INTEGER 1.
    Expect("execDirect",
           hex("00 00 00 3C 00 0A " + id + "00 27 'SELECT ID, NAME FROM ITEMS WHERE ID > ?' " +
               "00 01 00 01 00 04 00 00 00 00 04 00 00 00 01"),
           hex("00 00 00 4A 00 00 00 02 "
               "00 02 'ID' 00 00 00 04 00 01 00 05 'SALES' 00 00 00 0B 00 00 00 05 'ITEMS' 00 04 00 01 "
               "00 04 'NAME' 00 00 00 08 00 01 00 05 'SALES' 00 00 00 08 00 00 00 05 'ITEMS' 00 0C 00 01"));

    // BulkFetch: both rows with every column; the result set ended while this bulk was filled. A text
    // value is sent as the engine hands it out: its characters and the terminating zero.
    Expect("bulkFetch", hex("00 00 00 04 00 2F " + id),
           hex("00 00 00 38 00 00 00 64 00 02 "
               "00 02 00 01 00 00 00 00 04 00 00 00 02 00 02 00 00 00 00 05 'beta' 00 "
               "00 02 00 01 00 00 00 00 04 00 00 00 03 00 02 00 00 00 00 05 'caf' E9 00"));

    // Prepare of a statement the engine refuses: -1, an empty description, no parameters.
    Expect("prepare", hex("00 00 00 0D 00 17 " + id + "00 07 'SELEC 1'"),
           hex("00 00 00 06 FF FF 00 00 00 00"));

    // Error: the diagnostic of the failed Prepare, then nothing. Every byte up to the source file
    // is literal; the file and line are a place in the engine's source and only checked for form.
    ASSERT_TRUE(conn_.send(hex("00 00 00 04 00 09 " + id)));
    Bytes frame;
    ASSERT_EQ(conn_.recv(4, frame), Got::Ok);
    const uint32_t n = vrex_test::load32(frame, 0, ByteOrder::Big);
    Bytes payload;
    ASSERT_EQ(conn_.recv(n, payload), Got::Ok);
    const std::string text = "37000 - unexpected symbol (#1)\nsyntax error near \"SELEC\"\n\n"
                             "Unexpected symbol or invalid Vrex language statement.\n";
    ByteWriter head(ByteOrder::Big);
    head.i16(0).u16(5).text("37000").i16(-1).u16(static_cast<uint16_t>(text.size())).text(text);
    ASSERT_GT(payload.size(), head.size());
    EXPECT_EQ(hex_of(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(head.size()))),
              hex_of(head.bytes()));
    const Bytes tail(payload.begin() + static_cast<std::ptrdiff_t>(head.size()), payload.end());
    PayloadReader in(tail, ByteOrder::Big);
    const std::string file = in.str();
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_GT(in.i16(), 0);
    EXPECT_EQ(in.left(), 0u);
    Expect("error empty", hex("00 00 00 04 00 09 " + id),
           hex("00 00 00 0C 00 64 00 00 00 00 00 00 00 00 00 00"));
}

} // namespace
} // namespace wire_test
