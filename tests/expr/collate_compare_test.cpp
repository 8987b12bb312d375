// String comparison of values with and without a loaded collating sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/trace_capture.h"
#include "engine/util/nls_collate.h"
#include "engine/util/nls_ctype.h"
#include "expr/support/case_folding.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::case_folding_file;

// Compares pairs of string values first by their bytes and then under a case-folding sequence
// loaded from a scratch directory. The fixture writes that file and unloads any sequence before
// and after the test, because the loaded one is shared state.
int compare(const char* a, const char* b) {
    ValPtr l, r;
    SetupSTRING_VAL(&l, a);
    SetupSTRING_VAL(&r, b);
    int out = 99;
    EXPECT_EQ(l->Compare(r.get(), &out), 0);
    return out;
}

class CollatedCompare : public testing::Test {
  protected:
    void SetUp() override {
        nls_set_charset("ISO8859-1");
        nls_unload_collation();
        std::filesystem::create_directories(dir_.path() + "/nls/collate");
        // The charset must be set before this, as its name ends the file name. The temporary
        // stream closes with the statement, so the file is complete before it is loaded.
        std::ofstream(dir_.path() + "/nls/collate/fold." + nls_charset_name(), std::ios::binary)
            << case_folding_file();
    }
    void TearDown() override { nls_unload_collation(); }

    engine_test::ScratchDir dir_;
};

TEST_F(CollatedCompare, SequenceDecidesWhereBytesDiffer) {
    EXPECT_EQ(compare("abc", "ABC"), 1);
    EXPECT_EQ(compare("abc", "ABD"), 1);
    // Bytes compare as unsigned: 0xE0 is 224, above 98 for "b".
    EXPECT_EQ(compare("\xE0", "b"), 1);
    ASSERT_EQ(nls_load_collation("fold", dir_.path().c_str()), 0);
    EXPECT_EQ(compare("abc", "ABC"), 0);
    EXPECT_EQ(compare("abc", "ABD"), -1);
    EXPECT_EQ(compare("ABD", "abc"), 1);
    EXPECT_EQ(compare("ab", "ABC"), -1);
    EXPECT_EQ(compare("", ""), 0);
}

} // namespace
