// The date and time texts of the parser tests, shared with the fuzz loops as seeds.
#pragma once

namespace vrex_test {

struct DateCase {
    const char* text;
    int year, month, day;
};

// Accepted without an end position, with the fields they give.
inline constexpr DateCase kAcceptedDates[] = {
    {"20240115", 2024, 1, 15},        {"240115", 1924, 1, 15},
    {"2024-01-15", 2024, 1, 15},      {"  2024-1-5", 2024, 1, 5},
    {"2024-01-15 \t\n", 2024, 1, 15}, {"2024-1-+5", 2024, 1, 5},
    {"99-12-31", 1999, 12, 31},       {"0-1-1", 1900, 1, 1},
    {"100-1-1", 2000, 1, 1},          {"999-12-31", 2899, 12, 31},
    {"3000-12-31", 3000, 12, 31},     {"30001231", 3000, 12, 31},
    {"1900-1-1", 1900, 1, 1},         {"15-jan-2024", 2024, 1, 15},
    {"15-JANUARY-2024", 2024, 1, 15}, {"15-Jan.-2024", 2024, 1, 15},
    {"1-dEc-99", 1999, 12, 1},        {"28-feb-2023", 2023, 2, 28},
    {"01/15/2024", 2024, 1, 15},      {"1/5/20", 1920, 1, 5},
    {"15.01.2024", 2024, 1, 15},      {"5.1.20", 1920, 1, 5},
    {"2024-02-29", 2024, 2, 29},      {"2000-02-29", 2000, 2, 29},
    {"29.2.96", 1996, 2, 29},         {"2024-04-30", 2024, 4, 30},
    {"2024-12-31", 2024, 12, 31},     {"24-03-05", 1924, 3, 5},
    {"5.3.24", 1924, 3, 5},
};

// Refused without an end position.
inline constexpr const char* kRefusedDates[] = {
    "2023-02-29",
    "1900-02-29",
    "0-02-29", // 1900 after the +1900 rule
    "2024-04-31",
    "2024-06-31",
    "2024-09-31",
    "2024-11-31",
    "2024-01-32",
    "2024-13-01",
    "2024-00-10",
    "2024-01-00",
    "20241301",
    "15-XYZ-2024",
    "15-JAN",
    "15-JA",
    "15-",
    "2024-01",
    "2024-01/15",
    "01/15-2024",
    "15.01-2024",
    "2024_01_15",
    "2024-01-15 12:00", // a time after the date only with an end position
    "2024-01-15x",
    "",
    "  ",
    "-",
    "2024--01-15",
    "2024-01--15",
    "-2024-01-15",
    "2147483647",         // day 47: a number at the end of the int range
    "2147483648-01-01",   // beyond the int range: refused, not wrapped
    "2024-4294967297-01", // would wrap to month 1
    "01/01/4294967297",
    "15-jan-99999999999",
    "2024-+1-+5", // after "-" a sign is not a digit: read as a month name
    // A year below 100 written with more than two digits is no two-digit year.
    "0024-03-05",
    "0001-01-01",
    "0000-01-01",
    "0099-12-31",
    "024-03-05",
    "00240305",
    "05.03.0024",
    "03/05/0024",
    "5-mar-0024",
    // A text without its year names no day (never one of 1900).
    "5-MAR-",
    "5-mar- ",
    "3/5/",
    "3/5/ ",
    "5.3.",
    "2024-03-",
    "0305",
    "305",
    // A year of four digits is that year, refused outside the years the database holds.
    "1066-10-14",
    "1899-12-31",
    "0100-01-01",
    "3001-01-01",
    "10661014",
    "14.10.1066",
    "10/14/1066",
    "14-oct-1066",
    "1-jan-03001",
};

struct TimeCase {
    const char* text;
    int hour, minute, second;
};

inline constexpr TimeCase kAcceptedTimes[] = {
    {"123456", 12, 34, 56},
    {"1234", 0, 12, 34},
    {"5", 0, 0, 5},
    {"0", 0, 0, 0},
    {"235959", 23, 59, 59},
    {"12:30", 12, 30, 0},
    {"12:30:59", 12, 30, 59},
    {"12:30:59.999", 12, 30, 59},
    {"12:30.5", 12, 30, 0},
    {"1:2:3", 1, 2, 3},
    {" 1: 2: 3 ", 1, 2, 3},
    {"00:00:00", 0, 0, 0},
    {"23:59:59\t", 23, 59, 59},
    {"12:30:59.", 12, 30, 59},
    {"12:30:59.123456789012345", 12, 30, 59}, // a dropped fraction may be long
    {"12:", 12, 0, 0},                        // a missing number reads as 0
    {"", 0, 0, 0},
};

inline constexpr const char* kRefusedTimes[] = {
    "240000",        "126000",      "123460", "24:00", "12:60", "12:30:60", "12:30 x", "12:30:00 pm", "12-30",
    "123456 ", // HHMMSS only when the text ends right after the number
    "12:30:59.9.9",  "12:30:59:00", "-1:00",
    "4294967308:00", // would wrap to 12
    "12:4294967326",
};

} // namespace vrex_test
