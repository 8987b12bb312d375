// FieldInfo: the owning and borrowing forms under copy, assignment, SetOwner and SetName.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/util/field_info.h"

namespace {

// Checks who holds the name and heading texts of a FieldInfo: with owns_texts 1 it keeps its own
// copies, with 0 it points at the caller's characters. The copy and assignment tests fill their
// source with make_filled, whose distinct nonzero numbers make a dropped or swapped member show in
// expect_same_numbers. Texts stay unset there, so each test adds the ones it needs.
FieldInfo make_filled(int owns) {
    FieldInfo f(owns);
    f.type = FldType_Date;
    f.display_width = 10;
    f.scale = 2;
    f.storage_length = 4;
    f.date_format = 3;
    f.date_base_year = 1900;
    return f;
}

// Leaves out name and heading, whose right relation depends on the form: the same address after a
// borrowing copy, another address with equal characters after an owning one.
void expect_same_numbers(const FieldInfo& a, const FieldInfo& b) {
    EXPECT_EQ(a.owns_texts, b.owns_texts);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.display_width, b.display_width);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.storage_length, b.storage_length);
    EXPECT_EQ(a.date_format, b.date_format);
    EXPECT_EQ(a.date_base_year, b.date_base_year);
}

TEST(FieldInfo, NewIsEmpty) {
    for (int owns : {0, 1}) {
        FieldInfo f(owns);
        EXPECT_EQ(f.owns_texts, owns);
        EXPECT_EQ(f.type, FldType_Invalid);
        EXPECT_EQ(f.name, nullptr);
        EXPECT_EQ(f.heading, nullptr);
        EXPECT_EQ(f.display_width + f.scale + f.storage_length + f.date_format + f.date_base_year, 0);
    }
}

TEST(FieldInfo, BorrowingCopySharesTextsAndLeavesThemToTheSource) {
    std::string name = "CUSTNO";
    std::string heading = "Customer";
    FieldInfo src = make_filled(0);
    src.name = name.c_str();
    src.heading = heading.c_str();
    {
        FieldInfo copy(src);
        expect_same_numbers(copy, src);
        EXPECT_EQ(copy.name, name.c_str());
        EXPECT_EQ(copy.heading, heading.c_str());
    }
    // The copy's end frees nothing: the source still reads its texts.
    EXPECT_STREQ(src.name, "CUSTNO");
    EXPECT_STREQ(src.heading, "Customer");
}

TEST(FieldInfo, OwningCopyIsDeepAndOutlivesItsSource) {
    auto src = std::make_unique<FieldInfo>(make_filled(1));
    src->SetName("CUSTNO");
    src->SetHeading("Customer");
    FieldInfo copy(*src);
    expect_same_numbers(copy, *src);
    EXPECT_NE(copy.name, src->name);
    EXPECT_NE(copy.heading, src->heading);
    // Destroying the source first is the real check: with shared pointers the reads below would
    // touch freed memory.
    src.reset();
    EXPECT_STREQ(copy.name, "CUSTNO");
    EXPECT_STREQ(copy.heading, "Customer");
}

TEST(FieldInfo, AssignmentReplacesOwnedTexts) {
    FieldInfo target(1);
    target.SetName("OLD");
    target.SetHeading("Old heading");

    FieldInfo owning = make_filled(1);
    owning.SetName("NEW");
    // The source has no heading, so the target's "Old heading" must give way to null rather than
    // survive.
    target = owning;
    expect_same_numbers(target, owning);
    EXPECT_STREQ(target.name, "NEW");
    EXPECT_EQ(target.heading, nullptr);
    EXPECT_NE(target.name, owning.name);

    const char* shared = "SHARED";
    FieldInfo borrowing(0);
    borrowing.name = shared;
    // Goes from owning to borrowing: the flag must drop to 0 along with the new pointer, or the
    // target would count as owner of characters it only borrows.
    target = borrowing;
    EXPECT_EQ(target.owns_texts, 0);
    EXPECT_EQ(target.name, shared);
}

TEST(FieldInfo, SelfAssignmentChangesNothing) {
    FieldInfo f = make_filled(1);
    f.SetName("SELF");
    const char* before = f.name;
    FieldInfo& alias = f;
    // Freeing the old texts before copying would destroy the source here; the unchanged address
    // shows the text was kept.
    f = alias;
    EXPECT_EQ(f.name, before);
    EXPECT_STREQ(f.name, "SELF");
    EXPECT_EQ(f.date_base_year, 1900);
}

TEST(FieldInfo, SetOwnerFreesOwnedTextsOnly) {
    FieldInfo owning(1);
    owning.SetName("A");
    owning.SetHeading("B");
    owning.SetOwner(1);
    EXPECT_EQ(owning.owns_texts, 1);
    EXPECT_EQ(owning.name, nullptr);
    EXPECT_EQ(owning.heading, nullptr);
    owning.SetName("C");
    EXPECT_STREQ(owning.name, "C");

    const char* text = "KEPT";
    FieldInfo borrowing(0);
    borrowing.name = text;
    borrowing.SetOwner(1);
    EXPECT_EQ(borrowing.owns_texts, 1);
    EXPECT_EQ(borrowing.name, text);
}

TEST(FieldInfo, SetNameCopies) {
    FieldInfo f(1);
    char buf[] = "ITEM";
    f.SetName(buf);
    buf[0] = 'X';
    EXPECT_STREQ(f.name, "ITEM");
    // The argument points at the text being replaced, so it has to be read before the old text is
    // freed.
    f.SetName(f.name); // its own text
    EXPECT_STREQ(f.name, "ITEM");
    f.SetName(nullptr);
    EXPECT_EQ(f.name, nullptr);
}

} // namespace
