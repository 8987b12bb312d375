// Trees of postfix texts for direct inspection.
#include "expr/harness/built_tree.h"

#include <gtest/gtest.h>

#include "engine/util/qstatus.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"

namespace expr_test {

// Columns count from 1, values from 0. A column beyond the end of values keeps what it held, where
// run_case would report an error.
void BuiltTree::Load(const std::vector<std::string>& values) {
    for (TestColumn* c : columns) {
        size_t at = static_cast<size_t>(c->number - 1);
        if (at < values.size())
            c->Load(literal_value(values[at]).get());
    }
}

std::string BuiltTree::Described() {
    // Indexed by the type number, so the order must follow the FldType values; the range test
    // below guards the access.
    static const char* const kNames[] = {"Invalid", "Param", "String", "Int",
                                         "Double",  "Date",  "Time",   "Timestamp"};
    FieldInfo info;
    q_info[0] = '\0';
    if (root->Info(&info) != 0)
        return std::string("error ") + q_info;
    if (info.type != FldType_String)
        return info.type >= 0 && info.type <= FldType_Timestamp ? kNames[info.type] : "?";
    EXPECT_EQ(info.storage_length, info.display_width + 1);
    return "String/" + std::to_string(info.display_width);
}

std::string BuiltTree::Evaluated() {
    q_info[0] = '\0';
    if (root->Eval() != 0)
        return std::string("error ") + q_info;
    return canonical(root->Result());
}

// Malformed text returns a tree whose root is null, so a caller must not describe or evaluate it.
// The parameter list is empty, which leaves any ?n in the text unbound.
BuiltTree built_tree(const std::string& text, const std::vector<std::string>& values) {
    BuiltTree t;
    std::vector<std::string> tokens;
    std::string err;
    std::vector<ValPtr> params;
    if (!tokenize(text, &tokens, &err) || !parse_postfix(tokens, params, &t.root, &t.columns, &err)) {
        ADD_FAILURE() << text << ": " << err;
        return t;
    }
    t.Load(values);
    return t;
}

} // namespace expr_test
