// The SQLite side of the fixture's rules for the random writes (see writes.h): what each item can
// hold, written as functions that refuse what the engine refuses, and the rules of the sets,
// written as triggers.
#include <sqlite3.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "random/writes.h"

namespace sql_random {

namespace {

// The date `days` days after 1970-01-01 as YYYY-MM-DD (the proleptic Gregorian calendar).
std::string date_of_days(long long days) {
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y + (m <= 2 ? 1 : 0)),
                  static_cast<int>(m), static_cast<int>(d));
    return buf;
}

// Whether text is a whole number or a decimal one, as the engine's text classification reads it.
bool number_text(const std::string& text, double* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE)
        return false;
    *out = d;
    return true;
}

// store_date(x): the value a date item holds after x is stored into it. NULL and a number of
// exactly 0 are the no-date value (NULL); another number counts days from 1970-01-01, a fraction
// cut toward zero; a text that reads as a number is that number, a YYYY-MM-DD text that date. The
// item cannot hold 1971-12-31 (its day number 0 is the no-date value), nor a count beyond any
// calendar: both are refused.
void store_date(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    double days = 0;
    std::string date;
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) {
        days = sqlite3_value_double(v);
    } else {
        std::string text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (!number_text(text, &days)) {
            if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
                sqlite3_result_error(context, "not a date", -1);
                return;
            }
            date = text;
        }
    }
    if (date.empty()) {
        if (days == 0) {
            sqlite3_result_null(context);
            return;
        }
        double whole = std::trunc(days);
        if (std::fabs(whole) > 2000000) {
            sqlite3_result_error(context, "date out of range", -1);
            return;
        }
        date = date_of_days(static_cast<long long>(whole));
    }
    if (date == "1971-12-31") {
        sqlite3_result_error(context, "day number 0", -1);
        return;
    }
    sqlite3_result_text(context, date.c_str(), -1, SQLITE_TRANSIENT);
}

// fit(x, lo, hi): a number stored into a whole-number item: refused outside lo .. hi, else cut
// toward zero.
void fit(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int64(context, 0);
        return;
    }
    double x = sqlite3_value_double(argv[0]);
    double lo = sqlite3_value_double(argv[1]), hi = sqlite3_value_double(argv[2]);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_int64 n = sqlite3_value_int64(argv[0]);
        if (n < sqlite3_value_int64(argv[1]) || n > sqlite3_value_int64(argv[2])) {
            sqlite3_result_error(context, "out of range", -1);
            return;
        }
        sqlite3_result_int64(context, n);
        return;
    }
    if (!(x >= lo && x <= hi)) {
        sqlite3_result_error(context, "out of range", -1);
        return;
    }
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(std::trunc(x)));
}

// f32(x): a number stored into a 4-byte float item, as the engine reads it back: the float to six
// significant digits.
void f32(sqlite3_context* context, int, sqlite3_value** argv) {
    double x = sqlite3_value_double(argv[0]);
    if (std::fabs(x) > FLT_MAX) {
        sqlite3_result_error(context, "out of range", -1);
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.5e", static_cast<double>(static_cast<float>(x)));
    sqlite3_result_double(context, std::strtod(text, nullptr));
}

// The rules of the sets, as the database server keeps them: a master's key is unique and never
// changes, a master with details is not deleted, a detail names an existing manual master (the
// automatic master of order numbers follows its details: compared as their union).
const char* const kRules[] = {
    "CREATE UNIQUE INDEX customers_key ON customers (cust_no)",
    "CREATE UNIQUE INDEX products_key ON products (prod_no)",
    "CREATE TRIGGER customers_key_kept BEFORE UPDATE OF cust_no ON customers WHEN NEW.cust_no IS NOT "
    "OLD.cust_no BEGIN SELECT RAISE(ABORT, 'master key changed'); END",
    "CREATE TRIGGER products_key_kept BEFORE UPDATE OF prod_no ON products WHEN NEW.prod_no IS NOT "
    "OLD.prod_no BEGIN SELECT RAISE(ABORT, 'master key changed'); END",
    "CREATE TRIGGER customers_with_details BEFORE DELETE ON customers WHEN EXISTS (SELECT 1 FROM orders "
    "WHERE cust_no = OLD.cust_no) BEGIN SELECT RAISE(ABORT, 'master has details'); END",
    "CREATE TRIGGER products_with_details BEFORE DELETE ON products WHEN EXISTS (SELECT 1 FROM lines "
    "WHERE prod_no = OLD.prod_no) BEGIN SELECT RAISE(ABORT, 'master has details'); END",
    "CREATE TRIGGER orders_master BEFORE INSERT ON orders WHEN NOT EXISTS (SELECT 1 FROM customers "
    "WHERE cust_no = NEW.cust_no) BEGIN SELECT RAISE(ABORT, 'no master'); END",
    "CREATE TRIGGER orders_master_kept BEFORE UPDATE OF cust_no ON orders WHEN NOT EXISTS (SELECT 1 "
    "FROM customers WHERE cust_no = NEW.cust_no) BEGIN SELECT RAISE(ABORT, 'no master'); END",
    "CREATE TRIGGER lines_master BEFORE INSERT ON lines WHEN NOT EXISTS (SELECT 1 FROM products WHERE "
    "prod_no = NEW.prod_no) BEGIN SELECT RAISE(ABORT, 'no master'); END",
    "CREATE TRIGGER lines_master_kept BEFORE UPDATE OF prod_no ON lines WHEN NOT EXISTS (SELECT 1 FROM "
    "products WHERE prod_no = NEW.prod_no) BEGIN SELECT RAISE(ABORT, 'no master'); END",
};

} // namespace

bool add_write_rules(Oracle& oracle, std::string* error) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(oracle.db(), "store_date", 1, flags, nullptr, store_date, nullptr, nullptr);
    sqlite3_create_function(oracle.db(), "fit", 3, flags, nullptr, fit, nullptr, nullptr);
    sqlite3_create_function(oracle.db(), "f32", 1, flags, nullptr, f32, nullptr, nullptr);
    long changes = 0;
    for (const char* rule : kRules)
        if (!oracle.exec(rule, &changes, error))
            return false;
    return true;
}

} // namespace sql_random
