// Helpers of the temporary-table tests.
#include "engine/query/tmp_support.h"

#include <dirent.h>

#include <cstring>

#include "engine/mgmt/settings.h"
#include "engine/query/tmp_file.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_setup.h"

namespace tmp_test {

// The width counts for String only, where storage takes one byte more than the text; other types
// get their standard description. The result value is set up from info, so info is filled first.
Column::Column(FieldType type, int width) : EXPR(Expr_FIELD) {
    if (type == FldType_String) {
        info.type = FldType_String;
        info.display_width = width;
        info.storage_length = width + 1;
    } else {
        set_standard_info(&info, type);
    }
    EXPECT_EQ(VAL_ENTRY::SetupVAL(&result, &info), 0);
}

// Reads a field in the tables' own layout, flag byte then value. The size leaves out the flag; a
// String passes its display width because its storage length has an extra byte.
void Column::Load(const uint8_t* field) {
    uint64_t off = 0;
    uint64_t size = info.type == FldType_String ? static_cast<uint64_t>(info.display_width)
                                                : static_cast<uint64_t>(info.storage_length);
    VAL_ENTRY::GetValue(result.get(), field, &off, size);
}

void Column::SetInt(int32_t v) {
    uint8_t f[5] = {Expr_NOT_NULL};
    std::memcpy(f + 1, &v, 4);
    Load(f);
}

void Column::SetDouble(double v) {
    uint8_t f[9] = {Expr_NOT_NULL};
    std::memcpy(f + 1, &v, 8);
    Load(f);
}

void Column::SetTime(xtime_t v) {
    uint8_t f[9] = {Expr_NOT_NULL};
    std::memcpy(f + 1, &v, 8);
    Load(f);
}

void Column::SetText(const std::string& text) {
    // Zero padding fills a short text up to the width, and a longer one is cut: at width 5,
    // "abcdefg" becomes "abcde".
    std::vector<uint8_t> f(static_cast<size_t>(info.display_width) + 1, 0);
    f[0] = Expr_NOT_NULL;
    std::memcpy(f.data() + 1, text.data(), std::min(text.size(), f.size() - 1));
    Load(f.data());
}

void Column::SetNull() {
    result->SetNull();
}

std::string Column::Text() {
    return value_text(result.get());
}

std::string value_text(VAL_ENTRY* v) {
    // Checked first, so that a null never shows a leftover value.
    if (v->Null())
        return "NULL";
    switch (v->ValType()) {
    case FldType_String:
        return static_cast<STRING_VAL_ENTRY*>(v)->Text();
    case FldType_Int:
        return std::to_string(static_cast<INT_VAL_ENTRY*>(v)->value);
    case FldType_Double:
        // Prints six decimals: 2.5 becomes "2.500000".
        return std::to_string(static_cast<DOUBLE_VAL_ENTRY*>(v)->value);
    default:
        // Date, Time and Timestamp share this branch and print their raw number.
        return std::to_string(static_cast<XTIME_VAL_ENTRY*>(v)->value);
    }
}

// Limits, file naming and armed failures outlive a test, so they are reset both here and in
// TearDown.
void TmpDirTest::SetUp() {
    tmp_limits_restore();
    tmpfile_reset_naming();
    for (TmpOp op : {TmpOp::Create, TmpOp::Read, TmpOp::Write, TmpOp::Seek})
        tmpfile_fail_nth(op, 0);
    settings::set_tmpdir(dir.path().c_str());
    q_status = 0;
    q_info[0] = '\0';
}

void TmpDirTest::TearDown() {
    settings::set_tmpdir(nullptr);
    tmpfile_reset_naming();
    tmp_limits_restore();
    for (TmpOp op : {TmpOp::Create, TmpOp::Read, TmpOp::Write, TmpOp::Seek})
        tmpfile_fail_nth(op, 0);
}

std::vector<std::string> TmpDirTest::Listing() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    // A directory that cannot be opened gives an empty list.
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}

// Leaves max_records alone. TearDown restores all limits.
void lower_limits(uint64_t chunk, uint64_t records, uint64_t group_keys) {
    tmp_limits().chunk_bytes = chunk;
    tmp_limits().record_file_bytes = records;
    tmp_limits().group_key_bytes = group_keys;
}

} // namespace tmp_test
