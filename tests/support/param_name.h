// Short, stable names for value-parameterised tests. Without them a case is named by its index and
// reported by the raw bytes of its parameter (pointers included), which differ between runs and
// builds. Each parameter type says in a few words what the case is (a free function
// param_name(const Case&) next to the struct, found through the argument's namespace); ParamName
// turns that into a valid test name for INSTANTIATE_TEST_SUITE_P:
//
//   std::string param_name(const FaultCase& c) { return c.spec; }
//   INSTANTIATE_TEST_SUITE_P(Specs, SrvFaultParseTest, ::testing::Values(...), vrex_test::ParamName());
//
// Two cases of one suite must not end up with the same name (GoogleTest refuses to run them).
// Stateless: any thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vrex_test {

// Letters and digits kept; every run of other characters becomes one '_' (none at either end); at
// most 48 characters; "empty" when nothing is left.
std::string test_name_chars(std::string_view text);

// Cases that are plain texts (byte orders such as "1234") are named by the text.
inline std::string param_name(const char* text) {
    return text == nullptr ? "null" : text;
}

struct ParamName {
    template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return test_name_chars(param_name(info.param));
    }
};

} // namespace vrex_test
