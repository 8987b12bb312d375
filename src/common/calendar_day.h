// Whether calendar fields name a day that exists: the months' lengths and the Gregorian leap
// years. The one rule by which the SQL engine refuses an impossible date and the drivers refuse a
// text that names none; and the years the database's dates can have.
//
// Threads: any (pure functions).
#pragma once

// Gregorian leap year of the year as given (no two-digit years).
inline constexpr bool gregorian_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month 1-12 and a day that month has in that year.
inline constexpr bool calendar_day_exists(int year, int month, int day) {
    constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days[month - 1])
        return false;
    return month != 2 || day <= 28 || gregorian_leap_year(year);
}

// The database holds the days from 1900-01-01 to 3000-12-31. A date value on the wire with a year
// of 0-99 is read as a year of the 1900s, so a client sends no year outside this range: it would
// be refused, or stored in another century.
inline constexpr int kFirstDatabaseYear = 1900;
inline constexpr int kLastDatabaseYear = 3000;

inline constexpr bool database_year(int year) {
    return year >= kFirstDatabaseYear && year <= kLastDatabaseYear;
}
