// Rounding printed single and double precision values to their significant digits: the first
// dropped digit is compared with the last kept digit, the text keeps its length unless a carry
// adds a digit in front, and the dropped digits become zeros.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/format/fdev.h"

namespace {

struct RoundCase {
    const char* text;
    int digits;
    const char* expected;
};

TEST(RptRoundDigits, Table) {
    const RoundCase cases[] = {
        {"3.299999952", 7, "3.300000000"},       // a FLOAT printed with 9 decimals
        {"1.100000024", 7, "1.100000000"},       // first dropped digit 0: no rounding
        {"1.2345614", 7, "1.2345620"},           // 4 >= 1 rounds up (not compared with 5)
        {"1.2345673", 7, "1.2345670"},           // 3 < 7: dropped only
        {"1.2345675", 7, "1.2345670"},           // 5 < 7: dropped although 5 would round up
        {"1.2345677", 7, "1.2345680"},           // equal rounds up
        {"9.9999999", 7, "10.0000000"},          // carry out of the first digit
        {"99999999.99", 7, "100000000.00"},      // carry across the integer part
        {"-9.9999999", 7, "-10.0000000"},        // sign kept in front of the new digit
        {"-0.00123456789", 3, "-0.00124000000"}, // 4 >= 3 rounds up
        {"0.0999", 2, "0.1000"},                 // leading zeros do not count; the carry reaches one
        {"1234.5", 7, "1234.5"},                 // fewer digits than kept
        {"0.000", 7, "0.000"},                   // no significant digit
        {"12.5e+03", 2, "13.0e+03"},             // the exponent ends the scan
        {"1005", 3, "1010"},                     // 5 >= 0 rounds up; integer digits zeroed
        {"1.999", 1, "2.000"},
    };
    for (const RoundCase& c : cases) {
        char text[64] = {};
        std::strncpy(text, c.text, sizeof text - 2);
        int len = rpt::round_digits(text, c.digits);
        EXPECT_EQ(std::string(text), c.expected) << c.text << " to " << c.digits;
        EXPECT_EQ(len, static_cast<int>(std::strlen(c.expected))) << c.text;
    }
}

} // namespace
