// A session over the test database with one more table, VALS, whose columns hold a value of every
// kind the engine stores: a key K, the number ID, the text NAME, the real PRICE, the date DAY, and
// two integer items that FIELD definitions show as a time (T) and a timestamp (TS). Empty at first.
// Values are written out in the client's byte order as a client would send them.
// Thread rule: as the session fixture it extends, one test thread, one engine per process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "server/session/statement.h"
#include "server/statement/session_fixture.h"
#include "support/bytes.h"

namespace vrex_test {

class TypedValues : public ServerSession {
  protected:
    const char* ExtraSchema() const override {
        return "item K I2\nitem T I2\nitem TS I4\n"
               "set VALS detail\n  items K ID NAME PRICE DAY T TS\n";
    }
    // The time and timestamp views of T and TS for this connection.
    static void DefineFields(Statement& stmt) {
        for (const char* text :
             {"FIELD VALS.T CONVERT TO TIME ('HMS')", "FIELD VALS.TS CONVERT TO TIMESTAMP"})
            ASSERT_EQ(stmt.ExecDirect(text, nullptr), 1)
                << text << ": " << CqlError::Pending().Message().Data();
    }

    static Bytes F64(ByteOrder order, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        auto high = static_cast<uint32_t>(bits >> 32);
        auto low = static_cast<uint32_t>(bits);
        return order == ByteOrder::Big ? ByteWriter(order).u32(high).u32(low).bytes()
                                       : ByteWriter(order).u32(low).u32(high).bytes();
    }
    static Bytes Date(ByteOrder order, int16_t y, uint16_t m, uint16_t d) {
        return ByteWriter(order).i16(y).u16(m).u16(d).bytes();
    }
    static Bytes Time(ByteOrder order, uint16_t h, uint16_t m, uint16_t s) {
        return ByteWriter(order).u16(h).u16(m).u16(s).bytes();
    }
    static Bytes Stamp(ByteOrder order, int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi,
                       uint16_t s, uint32_t fraction) {
        return ByteWriter(order).i16(y).u16(mo).u16(d).u16(h).u16(mi).u16(s).u32(fraction).bytes();
    }
};

} // namespace vrex_test
