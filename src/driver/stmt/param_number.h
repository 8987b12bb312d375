// Numbers as texts and texts as numbers for parameter values, in the same form whatever the
// process locale (a decimal-comma locale changes nothing).
//
// Threads: any (a NumberText belongs to its caller).
#pragma once

#include <cstdint>
#include <string_view>

namespace vrexdrv::param {

// Writes one number into its own buffer; the view is valid while the object lives.
class NumberText {
  public:
    std::string_view Signed(int64_t v);
    std::string_view Unsigned(uint64_t v);
    // A finite value rounded to digits after the point: "-" when negative, the whole digits (none
    // below 1 in magnitude), ".", then exactly digits digits.
    std::string_view Fixed(double v, int digits);

  private:
    char buffer_[400];
};

// Reads a whole text as one decimal number, blanks around it allowed: optional sign, digits with
// an optional point (a digit on at least one side), optional exponent. False for any other text
// (letters, trailing characters, hexadecimal, "inf", "nan"). A number too large for a double reads
// as infinite. 1 read, 0 not a number, -1 out of memory.
int ParseDecimal(std::string_view text, double& out);

// The value of a text of digits only (the empty text is 0), saturated at UINT64_MAX.
uint64_t DigitValue(std::string_view digits);

} // namespace vrexdrv::param
