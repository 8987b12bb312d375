// The scripted login and the statement request helpers.
#include "driver/stmt/stmt_peer.h"

#include <gtest/gtest.h>

#include "driver/connect/connect_entry.h"
#include "driver/connect/login_bytes.h"
#include "driver/handles/entry.h"

namespace vrex_test {

// The byte after the type tells a value from NULL: 0 here, 1 in NullParam. An empty value
// therefore still differs from NULL, although both carry the length 0.
Bytes ParamValue(uint16_t number, int16_t sql_type, const Bytes& value) {
    return ByteWriter()
        .u16(number)
        .i16(sql_type)
        .u8(0)
        .u32(static_cast<uint32_t>(value.size()))
        .raw(value)
        .bytes();
}

Bytes NullParam(uint16_t number, int16_t sql_type) {
    return ByteWriter().u16(number).i16(sql_type).u8(1).u32(0).bytes();
}

Bytes WithId(uint32_t id, const Bytes& rest) {
    return ByteWriter().u32(id).raw(rest).bytes();
}

Bytes ServerDiag(const std::string& sqlstate, int16_t native, const std::string& text) {
    return ByteWriter().raw(Str(sqlstate)).i16(native).raw(Str(text)).raw(Str("")).i16(0).bytes();
}

// Just the name varies; the other fields are fixed, so tests that compare a column's description
// can rely on them.
Bytes OneIntegerColumn(const std::string& name) {
    return ByteWriter()
        .u16(1)
        .raw(Str(name))
        .u32(4)
        .i16(1)
        .raw(Str("OWN"))
        .u32(10)
        .i16(0)
        .raw(Str("T"))
        .i16(SQL_INTEGER)
        .i16(0)
        .bytes();
}

// Must be called inside a running test, because the data source is named after it and
// current_test_info is null elsewhere.
void StmtPeer::ScriptLogin(const std::string& version) {
    const std::string dsn = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setup_.add_dsn(dsn, "Server = 127.0.0.1\nService = " + peer_.port() + "\n");
    BlockItems items;
    items.dsn = dsn;
    // BIGINT BIT DATE DECIMAL DOUBLE FLOAT INTEGER NUMERIC REAL SMALLINT TIME TIMESTAMP TINYINT
    ByteWriter rest;
    rest.raw(Str(version));
    // DECIMAL and NUMERIC are announced with 8 here, not the 10 of kServerNative in the conversion
    // fixture, so lengths worked out for one don't hold for the other.
    for (uint16_t n : {8, 1, 6, 8, 8, 8, 4, 8, 4, 2, 6, 16, 1})
        rest.u16(n);
    peer_.Expect(A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(OptionsEnd())
        .Expect(PlainRequest(5, LoginBody(dsn, "joe", "pw")), "login")
        .Reply(PlainReply(0, rest.bytes()));
    // Kept for Go, which connects with this name, so the login has to be scripted first.
    dsn_ = dsn;
}

// The peer's script follows the order of the calls, so this belongs after ScriptLogin and before
// Go, at the place where the test allocates.
void StmtPeer::ScriptAlloc(uint32_t id) {
    peer_.Expect(PlainRequest(0, {}), "allocation").Reply(PlainReply(0, WithId(id)));
}

void StmtPeer::Go(bool logout) {
    // The logout closes the script with ExpectEnd, so the test's own exchanges must be scripted
    // before this call.
    if (logout)
        peer_.Expect(PlainRequest(8, {}), "logout").Reply(PlainReply(0)).ExpectEnd();
    peer_.Start();
    // A failed ASSERT leaves only this function; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_EQ(vrexdrv::ApiConnect(dbc_, reinterpret_cast<const SQLCHAR*>(dsn_.c_str()), SQL_NTS,
                                  reinterpret_cast<const SQLCHAR*>("joe"), SQL_NTS,
                                  reinterpret_cast<const SQLCHAR*>("pw"), SQL_NTS),
              SQL_SUCCESS);
}

SQLHSTMT StmtPeer::Alloc() {
    SQLHANDLE stmt = nullptr;
    EXPECT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_SUCCESS);
    return stmt;
}

void StmtPeer::Done() {
    // Disconnecting comes before Finish, since it is what brings about the logout request that
    // ends the script.
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// Gives one string to compare, such as "22003 1027 value out of range", or an empty one when the
// queue has no record.
std::string StmtPeer::Newest(vrexdrv::DiagQueue& queue) {
    auto record = queue.TakeNewest();
    if (!record)
        return "";
    return std::string(record->sqlstate.Text()) + " " + std::to_string(record->native) + " " +
           record->text.Text();
}

} // namespace vrex_test
