// Dates and times an application sends through the driver manager to the real vrexodbcd, on the
// ODBC 3 and the ODBC 2 library and with an ODBC 2 application on the ODBC 3 library: a year the
// database cannot hold is refused with 22008 before anything goes out, never stored as a year of
// another century; a structure whose fields name no moment (hour 24, a day the month lacks, a
// fraction of a second or more) is refused as a text naming none is; the blanks around a text are
// not part of its value; a time part a date or a time parameter would lose is an error (22008);
// and a literal with a year of four digits below 100 is refused. A date text's year of four
// digits is that year, refused outside the years the database holds.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/driver_values_fixture.h"

namespace {

using vrex_e2e::DriverValues;
using vrex_e2e::Level;

using Bytes = std::vector<char>;

template <class T> Bytes BytesOf(const T& v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text) + 1);
}
Bytes Date(SQLSMALLINT y, SQLUSMALLINT m, SQLUSMALLINT d) {
    return BytesOf(SQL_DATE_STRUCT{y, m, d});
}
Bytes Time(SQLUSMALLINT h, SQLUSMALLINT m, SQLUSMALLINT s) {
    return BytesOf(SQL_TIME_STRUCT{h, m, s});
}
Bytes Stamp(SQLSMALLINT y, SQLUSMALLINT mo, SQLUSMALLINT d, SQLUSMALLINT h, SQLUSMALLINT mi, SQLUSMALLINT s,
            SQLUINTEGER f) {
    return BytesOf(SQL_TIMESTAMP_STRUCT{y, mo, d, h, mi, s, f});
}

// The form of a parameter's value, which picks the C and SQL types of the level.
// StampAsDate and StampAsTime: a timestamp structure into a date or a time parameter.
enum class Form { CharDate, CharTime, CharStamp, Date, Time, Stamp, StampAsDate, StampAsTime };

// What becomes of a value: stored (the NAME column keeps a date or a timestamp as yyyymmdd and a
// time as hhmm), or refused with the level's state for no such moment, or with 22008 for a year
// the database cannot hold or a time part the parameter would lose.
enum class Outcome { Stored, NoSuchMoment, YearNotHeld, PartLost };

struct Case {
    const char* label;
    Form form;
    Bytes value;
    Outcome outcome;
    const char* stored = nullptr;
};

const Case kCases[] = {
    // Years the database cannot hold, as texts and as structures.
    {"text year 0024", Form::CharDate, Text("0024-03-05"), Outcome::YearNotHeld},
    {"text year 0001", Form::CharDate, Text("0001-01-01"), Outcome::YearNotHeld},
    {"text year 0000", Form::CharDate, Text("0000-01-01"), Outcome::YearNotHeld},
    {"text year 0099 timestamp", Form::CharStamp, Text("0099-12-31 10:00:00"), Outcome::YearNotHeld},
    {"text year 1899", Form::CharDate, Text("1899-12-31"), Outcome::YearNotHeld},
    {"text year 1901", Form::CharDate, Text("1901-01-01"), Outcome::Stored, "19010101"},
    {"date year 24", Form::Date, Date(24, 3, 5), Outcome::YearNotHeld},
    {"date year 0", Form::Date, Date(0, 1, 1), Outcome::YearNotHeld},
    {"date year 99", Form::Date, Date(99, 12, 31), Outcome::YearNotHeld},
    {"timestamp year 1", Form::Stamp, Stamp(1, 1, 1, 0, 0, 0, 0), Outcome::YearNotHeld},
    {"date year 1901", Form::Date, Date(1901, 1, 1), Outcome::Stored, "19010101"},
    {"date year 3001", Form::Date, Date(3001, 1, 1), Outcome::YearNotHeld},
    {"text year 3001", Form::CharDate, Text("3001-01-01"), Outcome::YearNotHeld},
    {"timestamp year 3001", Form::Stamp, Stamp(3001, 1, 1, 0, 0, 0, 0), Outcome::YearNotHeld},
    {"date last day held", Form::Date, Date(3000, 12, 31), Outcome::Stored, "30001231"},
    // Structures whose fields name no moment.
    {"time hour 24", Form::Time, Time(24, 30, 0), Outcome::NoSuchMoment},
    {"timestamp hour 24", Form::Stamp, Stamp(2024, 3, 5, 24, 30, 0, 0), Outcome::NoSuchMoment},
    {"timestamp fraction of a second", Form::Stamp, Stamp(2024, 3, 5, 10, 0, 0, 1000000000),
     Outcome::NoSuchMoment},
    {"timestamp minute 60", Form::Stamp, Stamp(2024, 3, 5, 10, 60, 0, 0), Outcome::NoSuchMoment},
    {"time second 60", Form::Time, Time(10, 0, 60), Outcome::NoSuchMoment},
    {"date no leap day", Form::Date, Date(2023, 2, 29), Outcome::NoSuchMoment},
    {"date April 31", Form::Date, Date(2024, 4, 31), Outcome::NoSuchMoment},
    {"date month 13", Form::Date, Date(2024, 13, 1), Outcome::NoSuchMoment},
    {"date leap day", Form::Date, Date(2024, 2, 29), Outcome::Stored, "20240229"},
    {"time last second", Form::Time, Time(23, 59, 59), Outcome::Stored, "2359"},
    {"timestamp last nanosecond", Form::Stamp, Stamp(2024, 3, 5, 23, 59, 59, 999999999), Outcome::Stored,
     "20240305"},
    // Blanks around a text, and texts that name nothing.
    {"text date blank after", Form::CharDate, Text("2024-03-05 "), Outcome::Stored, "20240305"},
    {"text date blank before", Form::CharDate, Text(" 2024-03-05"), Outcome::Stored, "20240305"},
    {"text date blanks around", Form::CharDate, Text("  2024-03-05  "), Outcome::Stored, "20240305"},
    {"text time blanks around", Form::CharTime, Text(" 10:11:12 "), Outcome::Stored, "1011"},
    {"text timestamp blank after", Form::CharStamp, Text("2024-03-05 10:11:12 "), Outcome::Stored,
     "20240305"},
    {"text date trailing letters", Form::CharDate, Text("2024-03-05xyz"), Outcome::NoSuchMoment},
    {"text date with a time", Form::CharDate, Text("2024-01-05 10:20"), Outcome::NoSuchMoment},
    {"text time with a fraction", Form::CharTime, Text("10:20:30.5"), Outcome::NoSuchMoment},
    {"text date blanks only", Form::CharDate, Text("   "), Outcome::NoSuchMoment},
    // Timestamp structures into a date or a time: a part the parameter cannot take is an error.
    {"timestamp with a time into date", Form::StampAsDate, Stamp(2024, 3, 5, 10, 0, 0, 0), Outcome::PartLost},
    {"timestamp with a fraction into date", Form::StampAsDate, Stamp(2024, 3, 5, 0, 0, 0, 1),
     Outcome::PartLost},
    {"timestamp with a fraction into time", Form::StampAsTime, Stamp(2024, 3, 5, 10, 11, 0, 5),
     Outcome::PartLost},
    {"timestamp at midnight into date", Form::StampAsDate, Stamp(2024, 3, 5, 0, 0, 0, 0), Outcome::Stored,
     "20240305"},
    {"timestamp without a fraction into time", Form::StampAsTime, Stamp(2024, 3, 5, 10, 11, 0, 0),
     Outcome::Stored, "1011"},
};

class DriverDateTimes : public DriverValues {
  protected:
    // The DAY of the DAYS row with this key as text; SQL_NO_DATA when there is none.
    SQLRETURN StoredDay(SQLHDBC dbc, SQLINTEGER id, std::string& day) {
        return StoredText(dbc, "SELECT DAY FROM DAYS WHERE ID = " + std::to_string(id), day, "NULL");
    }
    // The C and SQL types of a form at the level.
    void TypesOf(Form form, SQLSMALLINT& c_type, SQLSMALLINT& sql_type) const {
        const Level& level = GetParam();
        switch (form) {
        case Form::CharDate:
        case Form::Date:
            sql_type = level.date_sql;
            c_type = form == Form::Date ? level.date_type : SQL_C_CHAR;
            break;
        case Form::CharTime:
        case Form::Time:
            sql_type = level.time_sql;
            c_type = form == Form::Time ? level.time_type : SQL_C_CHAR;
            break;
        case Form::StampAsDate:
        case Form::StampAsTime:
            sql_type = form == Form::StampAsDate ? level.date_sql : level.time_sql;
            c_type = level.timestamp_type;
            break;
        default:
            sql_type = level.timestamp_sql;
            c_type = form == Form::Stamp ? level.timestamp_type : SQL_C_CHAR;
        }
    }
};

// Each value is the NAME of a new row: a refused one fails the execution with its state and leaves
// no row; an accepted one is stored as the moment it names.
TEST_P(DriverDateTimes, ValuesAreStoredAsTheMomentTheyNameOrRefused) {
    const Level& level = GetParam();
    const SQLHDBC dbc = Connect();
    SQLINTEGER id = 800;
    const SQLHSTMT stmt = PrepareNamedRow(dbc, &id);
    ASSERT_NE(stmt, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ++id;
        SQLSMALLINT c_type = 0, sql_type = 0;
        TypesOf(c.form, c_type, sql_type);
        Bytes value = c.value;
        SQLLEN length = c_type == SQL_C_CHAR ? SQL_NTS : 0;
        ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, c_type, sql_type, 30, 0, value.data(),
                                   static_cast<SQLLEN>(value.size()), &length),
                  SQL_SUCCESS);
        const SQLRETURN rc = SQLExecute(stmt);
        const vrex_test::DiagText diag = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
        std::string name;
        const SQLRETURN stored = StoredName(dbc, id, name);
        if (c.outcome != Outcome::Stored) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(diag.sqlstate, c.outcome == Outcome::NoSuchMoment ? level.bad_datetime_state : "22008")
                << diag.message;
            EXPECT_EQ(stored, SQL_NO_DATA) << "stored as '" << name << "'";
            continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS) << diag.message;
        ASSERT_EQ(stored, SQL_SUCCESS);
        EXPECT_EQ(name, c.stored);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// A literal's year written with two digits is read in its window (24 is 2024); one written with
// four digits is the year written, and one below 100 is no year of the database: the statement
// fails and stores nothing.
TEST_P(DriverDateTimes, LiteralsWithAYearOfFourDigitsBelow100AreRefused) {
    struct Literal {
        const char* value;
        const char* stored; // null: refused
    };
    const Literal literals[] = {
        {"{d '0024-03-05'}", nullptr},
        {"{d '0001-01-01'}", nullptr},
        {"{d '0099-12-31'}", nullptr},
        {"{ts '0024-03-05 10:11:12'}", nullptr},
        {"{d '24-03-05'}", "20240305"},
        {"{d '2024-03-05'}", "20240305"},
        {"{ts '99-12-31 10:11:12'}", "19991231"},
    };
    const SQLHDBC dbc = Connect();
    int id = 850;
    for (const Literal& l : literals) {
        SCOPED_TRACE(l.value);
        ++id;
        const SQLRETURN rc = Run(dbc, "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) +
                                          ", " + l.value + ", 1)");
        std::string name;
        const SQLRETURN stored = StoredName(dbc, id, name);
        if (l.stored == nullptr) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(stored, SQL_NO_DATA) << "stored as '" << name << "'";
            continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS) << last_;
        ASSERT_EQ(stored, SQL_SUCCESS);
        EXPECT_EQ(name, l.stored);
    }
}

// A text read as a date in the SQL text is read alike: '0001-01-01' is no day of the 1900s, so it
// never equals one (the query fails or finds nothing); a year of two digits is still one of them.
TEST_P(DriverDateTimes, DateTextsWithAYearOfFourDigitsBelow100NameNoDay) {
    struct Comparison {
        const char* text;
        const char* day; // the day of the 1900s or 2000s it might be taken for
        bool equal;
    };
    const Comparison comparisons[] = {
        {"0001-01-01", "1901-01-01", false}, {"0024-03-05", "1924-03-05", false},
        {"0000-01-01", "1900-01-01", false}, {"24-03-05", "1924-03-05", true},
        {"2024-03-05", "2024-03-05", true},
    };
    const SQLHDBC dbc = Connect();
    for (const Comparison& c : comparisons) {
        SCOPED_TRACE(c.text);
        const std::string select = std::string("SELECT COUNT(*) FROM ITEMS WHERE ID = 1 AND CAST('") +
                                   c.text + "' AS DATE) = {d '" + c.day + "'}";
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        SQLINTEGER count = 0;
        const SQLRETURN rc = SQLExecDirect(stmt, vrex_e2e::Sql(select.c_str()), SQL_NTS);
        if (rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
            EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr), SQL_SUCCESS);
        }
        const std::string message = vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (c.equal) {
            EXPECT_EQ(rc, SQL_SUCCESS) << message;
            EXPECT_EQ(count, 1);
        } else {
            EXPECT_EQ(count, 0) << "taken for " << c.day;
        }
    }
}

// A date text bound as CHAR or VARCHAR, or written as a string literal, into the DAY date item
// of a new DAYS row: a year of four digits is that year, stored as written from 1900-01-01 to
// 3000-12-31 and refused outside with nothing stored; a year of two digits is one of the 1900s.
TEST_P(DriverDateTimes, DateTextsAreTheYearWrittenOrRefused) {
    struct Day {
        const char* text;
        const char* stored; // null: refused
    };
    const Day days[] = {
        {"1066-10-14", nullptr},    {"1899-12-31", nullptr},      {"0100-01-01", nullptr},
        {"3001-01-01", nullptr},    {"1900-01-01", "1900-01-01"}, {"3000-12-31", "3000-12-31"},
        {"99-12-31", "1999-12-31"},
    };
    enum class Way { Char, Varchar, Literal };
    const SQLHDBC dbc = Connect();
    SQLINTEGER id = 900;
    for (const Way way : {Way::Char, Way::Varchar, Way::Literal}) {
        for (const Day& d : days) {
            SCOPED_TRACE(std::string(d.text) + (way == Way::Char      ? " CHAR"
                                                : way == Way::Varchar ? " VARCHAR"
                                                                      : " literal"));
            ++id;
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
            char text[32];
            std::snprintf(text, sizeof text, "%s", d.text);
            SQLLEN length = SQL_NTS;
            std::string insert = "INSERT INTO DAYS (ID, DAY) VALUES (" + std::to_string(id) + ", ?)";
            if (way == Way::Literal) {
                insert = "INSERT INTO DAYS (ID, DAY) VALUES (" + std::to_string(id) + ", '" + d.text + "')";
            } else {
                ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR,
                                           way == Way::Char ? SQL_CHAR : SQL_VARCHAR, 20, 0, text,
                                           sizeof text, &length),
                          SQL_SUCCESS);
            }
            const SQLRETURN rc = SQLExecDirect(stmt, vrex_e2e::Sql(insert.c_str()), SQL_NTS);
            const vrex_test::DiagText diag = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            std::string day;
            const SQLRETURN stored = StoredDay(dbc, id, day);
            if (d.stored == nullptr) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(stored, SQL_NO_DATA) << "stored as '" << day << "'";
                continue;
            }
            EXPECT_EQ(rc, SQL_SUCCESS) << diag.message;
            ASSERT_EQ(stored, SQL_SUCCESS);
            EXPECT_EQ(day, d.stored);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DriverDateTimes, ::testing::ValuesIn(vrex_e2e::kRoads), vrex_e2e::LevelName);

} // namespace

#endif
