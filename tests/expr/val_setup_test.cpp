// Creation and reuse of values, the string buffer rule, the set-ups from a FieldInfo, the
// standard descriptions and VAL_ENTRY::SetResult's forms and panics.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::canonical;

// The cast is unchecked, so p must already hold a string value. The pointer is only a view: p
// still owns the object, and the pointer goes stale once p is given a value of another type.
STRING_VAL_ENTRY* as_string(const ValPtr& p) {
    return static_cast<STRING_VAL_ENTRY*>(p.get());
}

// With no number passed, the set-up makes a NULL value. An object of the same type is kept and
// only marked NULL, so the old 5 can still be read through GetInt. Code that reads the number
// without asking Null() first would see that stale 5.
TEST(ValueSetup, NullFormReusesAValueOfTheSameTypeAndKeepsItsNumber) {
    ValPtr p;
    ASSERT_EQ(SetupINT_VAL(&p, 5), 0);
    VAL_ENTRY* first = p.get();
    ASSERT_EQ(SetupINT_VAL(&p), 0);
    EXPECT_EQ(p.get(), first);
    EXPECT_TRUE(p->Null());
    int32_t v = 0;
    ASSERT_EQ(p->GetInt(&v), 0);
    EXPECT_EQ(v, 5);
    // An int object cannot serve as a double, so p gets a new object here, and its number under
    // the NULL is 0 rather than the old 5.
    ASSERT_EQ(SetupDOUBLE_VAL(&p), 0);
    EXPECT_EQ(canonical(p.get()), "null:double");
    // Starts at 1 so that the 0.0 below can only come from GetDouble.
    double d = 1;
    ASSERT_EQ(p->GetDouble(&d), 0);
    EXPECT_EQ(d, 0.0);
}

// Null() is true for two different states of a date. One is "no date", where value is XTIME_NULL
// and explicit_null is 0; the other is a real NULL, where explicit_null is 1. They part in
// comparisons: against an int, no date counts as 0, while an explicit NULL reports itself as null
// and sorts below 0.
TEST(ValueSetup, CreatedNullDateIsNoDateAndReusedOneAnExplicitNull) {
    ValPtr p;
    ASSERT_EQ(SetupDATE_VAL(&p), 0);
    auto* date = static_cast<XTIME_VAL_ENTRY*>(p.get());
    EXPECT_TRUE(date->Null());
    EXPECT_EQ(date->explicit_null, 0);
    EXPECT_EQ(date->value, XTIME_NULL);
    ValPtr three;
    SetupINT_VAL(&three, 3);
    EXPECT_FALSE(date->IsNullAgainst(three.get()));
    ValPtr zero;
    SetupINT_VAL(&zero, 0);
    // A start value that Compare does not return here, so the 0 below must have been written by
    // the call.
    int out = 99;
    ASSERT_EQ(date->Compare(zero.get(), &out), 0);
    EXPECT_EQ(out, 0);
    // From here on the same object is an explicit NULL, and the comparison with 0 turns from equal
    // (0) to less (-1).
    date->SetNull();
    EXPECT_TRUE(date->IsNullAgainst(three.get()));
    ASSERT_EQ(date->Compare(zero.get(), &out), 0);
    EXPECT_EQ(out, -1);
    ASSERT_EQ(SetupDATE_VAL(&p), 0); // reused: made NULL through SetNull
    EXPECT_EQ(static_cast<XTIME_VAL_ENTRY*>(p.get())->explicit_null, 1);
}

// Storing a number has to reset explicit_null as well as the value, or the reused object would
// still act as NULL while holding 20.
TEST(ValueSetup, StoringATimestampClearsTheExplicitNull) {
    ValPtr p;
    ASSERT_EQ(SetupTIMESTAMP_VAL(&p, 10), 0);
    p->SetNull();
    ASSERT_EQ(SetupTIMESTAMP_VAL(&p, 20), 0);
    EXPECT_FALSE(p->Null());
    ValPtr n;
    SetupINT_VAL(&n);
    // The other operand is a NULL int, yet the answer is false: the timestamp is not made null by
    // what it is compared with.
    EXPECT_FALSE(p->IsNullAgainst(n.get()));
    ValPtr copy;
    // FldType_Invalid asks for no particular type, so the copy keeps the type of its source.
    ASSERT_EQ(p->AssignTo(&copy, FldType_Invalid), 0);
    EXPECT_EQ(canonical(copy.get()), "ts#20");
}

// The capacity counts the closing NUL, so "abcdef" needs 6 + 1 = 7 bytes. A buffer is reused only
// while the new length is below the capacity: 2 < 7 keeps it, 7 < 7 fails and brings one of 7 + 1
// = 8.
TEST(ValueSetup, StringBufferGrowsToExactlyTheLengthAndNeverShrinks) {
    ValPtr p;
    ASSERT_EQ(SetupSTRING_VAL(&p, "abcdef"), 0);
    EXPECT_EQ(as_string(p)->capacity, 7u);
    // Kept only to compare addresses; it must not be used after the store of "abcdefg", which
    // replaces the buffer.
    char* buffer = as_string(p)->sv;
    ASSERT_EQ(SetupSTRING_VAL(&p, "ab"), 0);
    EXPECT_EQ(as_string(p)->sv, buffer);
    EXPECT_EQ(as_string(p)->capacity, 7u);
    EXPECT_EQ(as_string(p)->length, 2u);
    EXPECT_STREQ(as_string(p)->sv, "ab");
    ASSERT_EQ(SetupSTRING_VAL(&p, "abcdefg"), 0); // 7 is not below the capacity: a new buffer
    EXPECT_EQ(as_string(p)->capacity, 8u);
    // The NULL form empties the text but keeps the 8 bytes, so sv stays a readable empty string
    // and a later short text needs no new buffer.
    ASSERT_EQ(SetupSTRING_VAL(&p), 0);
    EXPECT_EQ(as_string(p)->capacity, 8u);
    EXPECT_EQ(as_string(p)->length, 0u);
    EXPECT_STREQ(as_string(p)->sv, "");
}

// The width is a property of its own, not derived from the text: after "xy" the length is 2 and
// the width still 12. Whoever reuses a value for another column must set the width too.
TEST(ValueSetup, ReuseKeepsTheDeclaredWidth) {
    ValPtr p;
    ASSERT_EQ(SetupSTRING_VAL(&p, "abc"), 0);
    as_string(p)->width = 12;
    ASSERT_EQ(SetupSTRING_VAL(&p, "xy"), 0);
    EXPECT_EQ(as_string(p)->width, 12u);
}

// The length passed in is an upper bound. Of the five characters offered, the NUL at index 2 ends
// the text, which leaves length 2.
TEST(ValueSetup, BufferAndLengthStopsAtTheFirstNul) {
    ValPtr p;
    ASSERT_EQ(SetupSTRING_VAL(&p, "ab\0cd", uint64_t{5}), 0);
    EXPECT_EQ(as_string(p)->length, 2u);
    ASSERT_EQ(SetupSTRING_VAL(&p, "abcd", uint64_t{0}), 0);
    EXPECT_EQ(canonical(p.get()), "string:''");
    // A null pointer with length 0 is accepted and gives an empty string, not a NULL value. The
    // cast gives the argument the type of a text pointer.
    ASSERT_EQ(SetupSTRING_VAL(&p, static_cast<const char*>(nullptr), uint64_t{0}), 0);
    EXPECT_EQ(canonical(p.get()), "string:''");
}

// The sizes cover three ways to go wrong: one past the limit, a count that no longer fits 32 bits,
// and UINT64_MAX, where adding 1 for the NUL would wrap to 0 and slip past a check made after the
// addition.
TEST(ValueSetup, TooLongTextLeavesTheStringNullWithNoMemory) {
    for (uint64_t n : {STRING_VAL_MAX_LENGTH + 1, uint64_t{1} << 40, UINT64_MAX}) {
        ValPtr p;
        // The value holds text beforehand, so the checks below also show that a failed set-up
        // drops the old text and its buffer instead of leaving "keep" in place.
        ASSERT_EQ(SetupSTRING_VAL(&p, "keep"), 0);
        EXPECT_EQ(SetupSTRING_VAL(&p, 'x', n), Q_NOMEMORY) << n;
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->Null());
        EXPECT_EQ(as_string(p)->length, 0u);
        EXPECT_EQ(as_string(p)->capacity, 0u);
        EXPECT_EQ(q_status, Q_NOMEMORY);
    }
}

// EXPECT_DEATH runs its statement in a child process, so p is unchanged in the test itself.
TEST(ValueSetupDeathTest, SetDataWithoutBufferPanics) {
    ValPtr p;
    SetupSTRING_VAL(&p);
    EXPECT_DEATH(as_string(p)->SetData(nullptr, 3), "panic: psv");
}

TEST(ValueSetup, SetupValFromFieldInfo) {
    struct Case {
        FieldType type;
        const char* want;
    } cases[] = {
        {FldType_Invalid, "invalid"},
        {FldType_Param, "param:unbound"},
        {FldType_String, "null:string width=9"},
        {FldType_Int, "null:int"},
        {FldType_Double, "null:double"},
        {FldType_Date, "null:date"},
        {FldType_Time, "null:time"},
        {FldType_Timestamp, "null:ts"},
    };
    for (const Case& c : cases) {
        ValPtr p;
        // p starts as the int 4, so each case has to replace or clear an existing value. For
        // FldType_Int that means 4 must end as NULL.
        SetupINT_VAL(&p, 4);
        FieldInfo info;
        info.type = c.type;
        // Set for every type, but only the string result shows it, as its declared width.
        info.display_width = 9;
        ASSERT_EQ(VAL_ENTRY::SetupVAL(&p, &info), 0);
        EXPECT_EQ(canonical(p.get()), c.want) << c.type;
    }
}

// A missing source means zero here, not NULL: numbers become 0 and the date types become no date.
// This differs from SetupVAL, which makes NULL values from the same descriptions.
TEST(ValueSetup, ConvertWithoutSourceGivesZeroNotNull) {
    struct Case {
        FieldType type;
        const char* want;
    } cases[] = {
        {FldType_Int, "int:0"},        {FldType_Double, "double:0"},     {FldType_Date, "nodate:date"},
        {FldType_Time, "nodate:time"}, {FldType_Timestamp, "nodate:ts"},
    };
    for (const Case& c : cases) {
        ValPtr p;
        FieldInfo info;
        info.type = c.type;
        ASSERT_EQ(SetupVAL_Convert(&p, &info, nullptr), 0);
        EXPECT_EQ(canonical(p.get()), c.want);
        // p already holds the converted value of the same type, so this call also covers filling
        // an existing object.
        ASSERT_EQ(SetupVAL_Copy(&p, &info, nullptr), 0);
        EXPECT_EQ(canonical(p.get()), c.want);
    }
}

// The width comes from the description (10) and not from the source (3). Without a source a string
// becomes NULL, unlike the numbers and dates above, and it still gets the width.
TEST(ValueSetup, CopyOfAStringTakesTheDisplayWidth) {
    ValPtr src;
    SetupSTRING_VAL(&src, "abc");
    as_string(src)->width = 3;
    FieldInfo info;
    info.type = FldType_String;
    info.display_width = 10;
    ValPtr p;
    ASSERT_EQ(SetupVAL_Copy(&p, &info, src.get()), 0);
    EXPECT_EQ(canonical(p.get()), "string:'abc' width=10");
    ASSERT_EQ(SetupVAL_Copy(&p, &info, nullptr), 0);
    EXPECT_EQ(canonical(p.get()), "null:string width=10");
}

// AssignTo has no description to consult, so the width of the source travels with the text. The
// second call reuses a target that holds 'abc' and must leave it NULL.
TEST(ValueSetup, AssignToOfAStringCopiesItsWidth) {
    ValPtr src;
    SetupSTRING_VAL(&src, "abc");
    as_string(src)->width = 7;
    ValPtr p;
    ASSERT_EQ(src->AssignTo(&p, FldType_String), 0);
    EXPECT_EQ(canonical(p.get()), "string:'abc' width=7");
    src->SetNull();
    ASSERT_EQ(src->AssignTo(&p, FldType_Invalid), 0);
    EXPECT_EQ(canonical(p.get()), "null:string width=7");
}

// A string can only be assigned as a string. Another type is a broken precondition that ends the
// program, not a status the caller can handle, so the type must be checked before the call.
TEST(ValueSetupDeathTest, AssignToOfAStringToAnotherTypePanics) {
    ValPtr src;
    SetupSTRING_VAL(&src, "abc");
    ValPtr p;
    EXPECT_DEATH(src->AssignTo(&p, FldType_Int), "panic: type == FldType_String");
}

TEST(StandardInfo, DescriptionsOfEveryType) {
    struct Case {
        void (*set)(FieldInfo*);
        FieldType type;
        int display, scale, storage;
    } cases[] = {
        {set_int_info, FldType_Int, 11, 0, 4},
        {set_double_info, FldType_Double, 16, 2, 8},
        {set_date_info, FldType_Date, 10, 0, 8},
        {set_time_info, FldType_Time, 8, 0, 8},
        {set_timestamp_info, FldType_Timestamp, 19, 0, 8},
    };
    for (const Case& c : cases) {
        FieldInfo info;
        // The scale and name are set beforehand to tell two things apart: the scale must be
        // overwritten, with 0 for most types, while the name must be left alone.
        info.scale = 5;
        info.name = "kept";
        c.set(&info);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.display_width, c.display);
        EXPECT_EQ(info.scale, c.scale);
        EXPECT_EQ(info.storage_length, c.storage);
        EXPECT_STREQ(info.name, "kept");
    }
    ValPtr s;
    SetupSTRING_VAL(&s, "hello");
    FieldInfo info;
    // For a string the display width is the length (5) and the storage adds the closing NUL (6). A
    // null string is allowed and counts as empty, which gives 0 and 1.
    set_string_info(&info, as_string(s));
    EXPECT_EQ(info.type, FldType_String);
    EXPECT_EQ(info.display_width, 5);
    EXPECT_EQ(info.storage_length, 6);
    set_string_info(&info, nullptr);
    EXPECT_EQ(info.display_width, 0);
    EXPECT_EQ(info.storage_length, 1);
    FieldInfo derived;
    ASSERT_EQ(s->DeriveInfo(&derived), 0);
    EXPECT_EQ(derived.display_width, 5);
}

TEST(StandardInfoDeathTest, NullInfoPanics) {
    EXPECT_DEATH(set_int_info(nullptr), "panic: info");
    // The panic is about info: a null string alone is a valid argument, as the test above shows.
    EXPECT_DEATH(set_string_info(nullptr, nullptr), "panic: info");
}

// FldType_Invalid lets the type of the argument decide: int gives an int value, DateVal a date,
// and so on. A named type converts instead. p keeps its object while the type stays the same.
TEST(SetResult, NaturalTypesAndReuse) {
    ValPtr p;
    VAL_ENTRY::SetResult(&p, FldType_Invalid, 7);
    EXPECT_EQ(canonical(p.get()), "int:7");
    VAL_ENTRY* first = p.get();
    VAL_ENTRY::SetResult(&p, FldType_Int, 8);
    EXPECT_EQ(p.get(), first);
    VAL_ENTRY::SetResult(&p, FldType_Invalid, 2.5);
    EXPECT_EQ(canonical(p.get()), "double:2.5");
    VAL_ENTRY::SetResult(&p, FldType_Invalid, DateVal{86400});
    EXPECT_EQ(canonical(p.get()), "d#86400");
    VAL_ENTRY::SetResult(&p, FldType_Invalid, TimeVal{5});
    EXPECT_EQ(canonical(p.get()), "t#5");
    VAL_ENTRY::SetResult(&p, FldType_Invalid, TimestampVal{6});
    EXPECT_EQ(canonical(p.get()), "ts#6");
    VAL_ENTRY::SetResult(&p, FldType_String, DateVal{XTIME_NULL});
    EXPECT_EQ(canonical(p.get()), "string:''");
    // The no-date mark becomes neither 0 nor NULL here. Its stored number is cut to 32 bits, which
    // leaves -1410065407, although Compare treats no date as 0 against an int.
    VAL_ENTRY::SetResult(&p, FldType_Int, DateVal{XTIME_NULL});
    EXPECT_EQ(canonical(p.get()), "int:-1410065407");
    VAL_ENTRY::SetResult(&p, FldType_Time);
    EXPECT_EQ(canonical(p.get()), "null:time");
    // A date of 0 is a real date, distinct from both no date and NULL.
    VAL_ENTRY::SetResult(&p, FldType_Date, 0);
    EXPECT_EQ(canonical(p.get()), "d#0");
    // This pointer is read again after the next SetResult, which is valid only because a value of
    // the same type is reused in place.
    auto* date = static_cast<XTIME_VAL_ENTRY*>(p.get());
    date->SetNull();
    VAL_ENTRY::SetResult(&p, FldType_Date, 9);
    EXPECT_EQ(date->explicit_null, 0);
}

TEST(SetResultDeathTest, BrokenInvariantsPanic) {
    ValPtr p;
    EXPECT_DEATH(VAL_ENTRY::SetResult(nullptr, FldType_Int, 1), "panic: result != NULL");
    // Without an argument there is no natural type to fall back on, so the NULL form needs a named
    // type. FldType_Param is refused with or without a conversion.
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Invalid), "panic: VAL_ENTRY::SetResult invalid type");
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Param, 1), "panic: VAL_ENTRY::SetResult invalid type");
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Param, 1.0), "panic: VAL_ENTRY::SetResult invalid type");
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Param, DateVal{0}),
                 "panic: VAL_ENTRY::SetResult invalid type");
    // The cast makes the null a VAL_ENTRY pointer, which selects the form that takes a value.
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Int, static_cast<VAL_ENTRY*>(nullptr)),
                 "panic: val != NULL");
    ValPtr s;
    SetupSTRING_VAL(&s, "1");
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Int, s.get()), "panic: type == FldType_String");
    // The base class itself carries no usable data type, so it cannot be the source of a result.
    VAL_ENTRY plain;
    EXPECT_DEATH(VAL_ENTRY::SetResult(&p, FldType_Int, &plain),
                 "panic: VAL_ENTRY::SetResult invalid data type");
}

} // namespace
