// Parameters of every SQL type the server maps, decoded from a big-endian client's bytes, written
// through the engine to the stand-in database server and read back: values at their bounds, NULLs,
// and the values the engine or the server refuses with the statement left usable.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

#include "server/proto/codec.h"
#include "server/proto/cql_error.h"
#include "server/proto/element_types.h"
#include "server/statement/typed_values_fixture.h"

namespace {

using vrex_test::ByteOrder;
using vrex_test::Bytes;
using vrex_test::ByteWriter;

constexpr ByteOrder kBig = ByteOrder::Big;
// Has to match kBig: the bytes written with kBig are decoded, and the results encoded, through
// this codec.
const ClientCodec kClient{'H'};

// Takes a value on a full round trip: Decode() turns client bytes into a parameter set, an INSERT
// stores it under a key of its own, and ReadBack() selects that row and encodes the column for the
// client again. Sent() builds the bytes expected from that last step.
class ParameterTypesTest : public vrex_test::TypedValues {
  protected:
    void SetUp() override {
        TypedValues::SetUp();
        DefineFields(stmt_);
    }
    // The set a big-endian client sends: the key as INTEGER, then the value.
    static std::unique_ptr<ParameterDataSet> Decode(int32_t key, int16_t sqlType, bool null,
                                                    const Bytes& value) {
        // The wire holds the number of parameters (16), then for each its number (16), SQL type
        // (16), NULL flag (8), length (32) and value. With the text abc that is 2 + 13 for the key
        // + 12 for the value, 27 bytes.
        ByteWriter w(kBig);
        w.u16(2).u16(1).i16(4).u8(0).u32(4).i32(key);
        w.u16(2).i16(sqlType).u8(null ? 1 : 0).u32(static_cast<uint32_t>(value.size())).raw(value);
        auto set = std::make_unique<ParameterDataSet>();
        Bytes wire = w.bytes();
        uint8_t* cur = wire.data();
        EXPECT_TRUE(set->GetElement(cur, wire.data() + wire.size(), kClient));
        // GetElement() moves cur past what it reads; stopping short of the end would mean that a
        // length or a field width was misread.
        EXPECT_EQ(cur, wire.data() + wire.size());
        return set;
    }
    // The set for the single marker in ReadBack(), laid out as in Decode() but with a count of 1.
    static std::unique_ptr<ParameterDataSet> Key(int32_t key) {
        Bytes wire = ByteWriter(kBig).u16(1).u16(1).i16(4).u8(0).u32(4).i32(key).bytes();
        auto set = std::make_unique<ParameterDataSet>();
        uint8_t* cur = wire.data();
        EXPECT_TRUE(set->GetElement(cur, wire.data() + wire.size(), kClient));
        return set;
    }
    // The column of row key as the client receives it: column (16), NULL flag (8), length (32),
    // value; its SQL type in type.
    Bytes ReadBack(const char* column, int32_t key, int32_t& type) {
        // The column name is joined into the text because a marker can stand only for a value; the
        // key goes in as a parameter.
        std::string text = std::string("SELECT ") + column + " FROM VALS WHERE K = ?";
        auto params = Key(key);
        EXPECT_EQ(stmt_.ExecDirect(text.c_str(), params.get()), 1) << CqlError::Pending().Message().Data();
        FetchDataSet* set = nullptr;
        EXPECT_EQ(stmt_.Fetch(set, {1}), 1);
        // The checks above do not end the function, so a failed Fetch() gets here with no set. The
        // empty result then fails the caller's comparison instead of crashing.
        if (!set)
            return {};
        FetchData* d = set->DataList()->First();
        type = d->SqlType();
        // The buffer has exactly the size the element announces, so PutElement() fails if it needs
        // more than ElementSize() promised.
        Bytes out(d->ElementSize());
        uint8_t* cur = out.data();
        EXPECT_TRUE(d->PutElement(cur, out.data() + out.size(), kClient));
        // Checks that the key has one row only. It comes after the encoding, since d belongs to
        // the set that this call is given again.
        EXPECT_EQ(stmt_.Fetch(set, {1}), 100);
        return out;
    }
    // What ReadBack() must return. The column number is 1 because its SELECT names a single
    // column. An INTEGER takes 2 + 1 + 4 + 4 = 11 bytes; a NULL has length 0 and ends after 7.
    static Bytes Sent(const Bytes& value, bool null) {
        return ByteWriter(kBig)
            .u16(1)
            .u8(null ? 1 : 0)
            .u32(static_cast<uint32_t>(value.size()))
            .raw(value)
            .bytes();
    }
    // Adds no terminator: parameters are sent without one, and the expected texts append the NUL
    // the engine returns themselves.
    static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    static Bytes I8(int8_t v) { return {static_cast<uint8_t>(v)}; }
    static Bytes I16(int16_t v) { return ByteWriter(kBig).i16(v).bytes(); }
    static Bytes I32(int32_t v) { return ByteWriter(kBig).i32(v).bytes(); }
    static Bytes F64(double v) { return TypedValues::F64(kBig, v); }
    static Bytes Date(int16_t y, uint16_t m, uint16_t d) { return TypedValues::Date(kBig, y, m, d); }
    static Bytes Time(uint16_t h, uint16_t m, uint16_t s) { return TypedValues::Time(kBig, h, m, s); }
    static Bytes Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t f) {
        return TypedValues::Stamp(kBig, y, mo, d, h, mi, s, f);
    }

    // One statement does both the inserts and the reads, so each execution replaces the previous
    // result.
    Statement stmt_;
};

TEST_F(ParameterTypesTest, EveryMappedTypeIsWrittenAndReadBack) {
    // One value sent and what the column makes of it. The two sides can differ: -128 sent as type
    // -7 is stored as 1 but as type -6 stays -128, types 9, 10 and 11 come back as 91, 92 and 93,
    // and the timestamp fraction 500 comes back as 0.
    struct Case {
        int16_t sqlType;
        bool null;
        Bytes value; // as sent, big-endian
        const char* column;
        int32_t readType; // as read back
        Bytes read;       // as received, big-endian
        bool readNull;
    };
    // Given a length because a string made from the literal "\0" would be empty.
    const std::string nul(1, '\0');
    // The database has no NULL: a NULL parameter stores the item's empty value (blanks, 0) and reads
    // back as that; only a date, whose stored 0 means no date, reads back as NULL.
    const Case cases[] = {
        {12, false, Text("abc"), "NAME", 12, Text("abc" + nul), false},
        {12, false, Text(""), "NAME", 12, Text(nul), false},
        {12, false, Text("ABCDEFGH"), "NAME", 12, Text("ABCDEFGH" + nul), false},
        {12, false, Text("ABCDEFGHI"), "NAME", 12, Text("ABCDEFGH" + nul), false}, // cut to the item
        {12, false, Text("ab" + nul + "cd"), "NAME", 12, Text("ab" + nul), false},
        {12, true, {}, "NAME", 12, Text(nul), false},
        {1, false, Text("ab  "), "NAME", 12, Text("ab" + nul), false},
        {1, true, {}, "NAME", 12, Text(nul), false},
        {-1, false, Text("long"), "NAME", 12, Text("long" + nul), false},
        {-1, true, {}, "NAME", 12, Text(nul), false},
        {-7, false, I8(0), "ID", 4, I32(0), false},
        {-7, false, I8(1), "ID", 4, I32(1), false},
        {-7, false, I8(-128), "ID", 4, I32(1), false},
        {-7, true, {}, "ID", 4, I32(0), false},
        {-6, false, I8(-128), "ID", 4, I32(-128), false},
        {-6, false, I8(127), "ID", 4, I32(127), false},
        {-6, true, {}, "ID", 4, I32(0), false},
        {5, false, I16(-32768), "ID", 4, I32(-32768), false},
        {5, false, I16(32767), "ID", 4, I32(32767), false},
        {5, true, {}, "ID", 4, I32(0), false},
        {4, false, I32(INT_MIN), "ID", 4, I32(INT_MIN), false},
        {4, false, I32(INT_MAX), "ID", 4, I32(INT_MAX), false},
        {4, true, {}, "ID", 4, I32(0), false},
        {6, false, F64(0.1), "PRICE", 8, F64(0.1), false},
        {6, true, {}, "PRICE", 8, F64(0), false},
        {8, false, F64(-DBL_MAX), "PRICE", 8, F64(-DBL_MAX), false},
        {8, false, F64(DBL_MIN), "PRICE", 8, F64(DBL_MIN), false},
        {8, true, {}, "PRICE", 8, F64(0), false},
        {9, false, Date(2000, 2, 29), "DAY", 91, Date(2000, 2, 29), false},
        {9, true, {}, "DAY", 91, {}, true},
        {91, false, Date(1999, 12, 31), "DAY", 91, Date(1999, 12, 31), false},
        {91, false, Date(1900, 1, 1), "DAY", 91, Date(1900, 1, 1), false},
        {91, true, {}, "DAY", 91, {}, true},
        {10, false, Time(0, 0, 0), "T", 92, Time(0, 0, 0), false},
        {10, true, {}, "T", 92, Time(0, 0, 0), false},
        {92, false, Time(23, 59, 59), "T", 92, Time(23, 59, 59), false},
        {92, true, {}, "T", 92, Time(0, 0, 0), false},
        {11, false, Stamp(1970, 1, 1, 0, 0, 1, 0), "TS", 93, Stamp(1970, 1, 1, 0, 0, 1, 0), false},
        {11, true, {}, "TS", 93, Stamp(1970, 1, 1, 0, 0, 0, 0), false},
        {93, false, Stamp(2024, 2, 29, 23, 59, 59, 500), "TS", 93, Stamp(2024, 2, 29, 23, 59, 59, 0), false},
        {93, true, {}, "TS", 93, Stamp(1970, 1, 1, 0, 0, 0, 0), false},
    };
    // Each case writes a row of its own, so ReadBack() can find it by key and the rows add up for
    // the count at the end.
    int32_t key = 0;
    int emptyNames = 0; // rows whose NAME holds the empty text
    for (const Case& c : cases) {
        ++key;
        // Adds 1 if the case leaves NAME empty: either it fills another column, or its text reads
        // back as the lone NUL. The 31 cases for other columns and 4 of the 10 for NAME give 35.
        emptyNames += std::string(c.column) != "NAME" || c.read.size() == 1;
        SCOPED_TRACE("type " + std::to_string(c.sqlType) + (c.null ? " NULL" : "") + " into " + c.column +
                     ", key " + std::to_string(key));
        auto params = Decode(key, c.sqlType, c.null, c.value);
        // The value is the last element of the set. Once it has been decoded, a failing INSERT
        // below points to the engine or the database server.
        ASSERT_FALSE(params->List()->Last()->Refused());
        std::string insert = std::string("INSERT INTO VALS (K, ") + c.column + ") VALUES (?, ?)";
        ASSERT_EQ(stmt_.ExecDirect(insert.c_str(), params.get()), 1) << CqlError::Pending().Message().Data();
        int32_t n = 0;
        // Read before ReadBack(), which runs a SELECT on the same statement and replaces the
        // count.
        ASSERT_EQ(stmt_.RowCount(n), 1);
        EXPECT_EQ(n, 1);
        int32_t type = 0;
        EXPECT_EQ(ReadBack(c.column, key, type), Sent(c.read, c.readNull));
        EXPECT_EQ(type, c.readType);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
        // A code left by a failed case would otherwise be reported again in the next one.
        CqlError::Pending().ClearCode();
    }
    // A NULL text reaches the engine as NULL, which equals nothing, not even the empty texts stored.
    for (int16_t sqlType : {12, 1, -1}) {
        SCOPED_TRACE(sqlType);
        for (bool null : {false, true}) {
            // Both passes send length 0 and differ in the flag alone: without it the parameter is
            // the empty text and finds the 35 rows, with it the parameter is NULL and finds none.
            Bytes wire = ByteWriter(kBig).u16(1).u16(1).i16(sqlType).u8(null ? 1 : 0).u32(0).bytes();
            ParameterDataSet params;
            uint8_t* cur = wire.data();
            ASSERT_TRUE(params.GetElement(cur, wire.data() + wire.size(), kClient));
            ASSERT_EQ(stmt_.ExecDirect("SELECT K FROM VALS WHERE NAME = ?", &params), 1);
            FetchDataSet* set = nullptr;
            int rows = 0;
            while (stmt_.Fetch(set, {1}) == 1)
                ++rows;
            EXPECT_EQ(rows, null ? 0 : emptyNames);
        }
    }
}

// Each type is tried through ExecDirect() and through Prepare() with Execute(), and both must
// refuse it with the same code, 1072.
TEST_F(ParameterTypesTest, TypesWithoutAMappingAreRefusedAndWriteNothing) {
    struct Case {
        int16_t sqlType;
        Bytes value;
    };
    // Whether or not the decoder could convert the value, the engine has no type for it.
    const Case cases[] = {
        {2, Text("12")},
        {3, Text("12")},
        {7, I32(1)},
        {-5, ByteWriter(kBig).u16(0).u16(0).u16(0).u16(1).u16(0).bytes()},
        {-2, Text("ab")},
        {-3, Text("ab")},
        {-4, ByteWriter(kBig).u32(2).u16(0).bytes()},
    };
    int32_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.sqlType));
        // Refused() is not checked here, as the outcome has to be the same whether or not the
        // decoder accepted the value. Every case uses key 1, which the end of the test looks for.
        auto params = Decode(1, c.sqlType, false, c.value);
        EXPECT_EQ(stmt_.ExecDirect("INSERT INTO VALS (K, NAME) VALUES (?, ?)", params.get()), 0);
        EXPECT_EQ(CqlError::Pending().Code(), 1072);
        EXPECT_STREQ(CqlError::Pending().State().Data(), "S1000");
        CqlError::Pending().ClearCode();
        // Preparing succeeds because the text has only markers; the types arrive with the
        // parameters, so the refusal comes from Execute().
        ASSERT_EQ(stmt_.Prepare("INSERT INTO VALS (K, NAME) VALUES (?, ?)", count), 1);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(stmt_.Execute(params.get()), 0);
        EXPECT_EQ(CqlError::Pending().Code(), 1072);
        CqlError::Pending().ClearCode();
    }
    // The prepared statement still runs with a value it can take.
    auto params = Decode(2, 12, false, Text("ok"));
    // Runs the statement prepared in the last pass of the loop, so no other text may be executed
    // on stmt_ in between. Key 2 keeps this row apart from the refused ones.
    ASSERT_EQ(stmt_.Execute(params.get()), 1);
    int32_t type = 0;
    // The length 3 takes in the literal's own terminator, giving "ok" and the NUL that the engine
    // returns.
    EXPECT_EQ(ReadBack("NAME", 2, type), Sent(Text(std::string("ok", 3)), false));
    // Seven types with two attempts each tried to insert key 1, so finding no such row shows that
    // none of the 14 wrote anything.
    ASSERT_EQ(stmt_.ExecDirect("SELECT K FROM VALS WHERE K = 1", nullptr), 1);
    FetchDataSet* set = nullptr;
    EXPECT_EQ(stmt_.Fetch(set, {1}), 100);
    EXPECT_EQ(CqlError::Pending().Code(), 0);
}

} // namespace
