// Result columns written straight from the fetched record, against the general path (every
// column evaluated and converted from its value) on the same statement: the same bytes for every
// item type, for blank, zero and NULL values, with conditions, and the general path kept for
// what the direct one declines.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/scan_capture_live.h"
#include "engine/stmt/select_stmt.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

const char* const kSchema =
    "item CHARS X10\nitem UPPER U4\nitem INT2 I1\nitem INT4 I2\nitem INT8 I4\n"
    "item JINT J2\nitem LOGICAL K1\nitem REAL4 E2\nitem REAL8 E4\n"
    "item PACKED P8 scale 2\nitem ZONED Z6\nitem DAY J2 date\nitem LIST 3X10\n"
    "set TYPES detail\n"
    "  items CHARS UPPER INT2 INT4 INT8 JINT LOGICAL REAL4 REAL8 PACKED ZONED DAY LIST\n"
    "set OTHER detail\n  items INT4\n";

// Full values, a row of blanks and zeros (the empty date is no date), negative numbers and
// texts with inner blanks, a text of the item's full length.
const char* const kRows =
    "alpha|ab|1|-2|300000|-7|65000|1.5|-2.25e10|12.34|123|2000-01-01|x,y,z\n"
    "|\n"
    "a b  c|Q|-128|32767|-2147483648|0|0|-0.5|1e-300|-0.01|0|1972-01-01|,,last\n"
    "0123456789|ABCD|127|-32768|2147483647|1|1|3e38|0|99999.99|999999|2038-01-19|a b,,\n";

class DirectResultsLive : public ScanCaptureLive {
  protected:
    void SetUp() override {
        ScanCaptureLive::SetUp();
        OpenGenerated("DIRECT", kSchema, {{"TYPES.data", kRows}, {"OTHER.data", "-2\n3\n"}});
    }
    void TearDown() override {
        if (hdl_ >= 0)
            vrex_drop_stmt(hdl_);
        ScanCaptureLive::TearDown();
    }

    SelectStmt& Stmt() {
        auto* stmt = dynamic_cast<SelectStmt*>(mgmt().FindStmt(hdl_));
        if (stmt == nullptr)
            throw std::runtime_error("no prepared SELECT");
        return *stmt;
    }

    // Every value of every row as "type:null:size:bytes in hex", then one after the end; the
    // statement prepared once, executed with the direct path allowed or not.
    std::vector<std::string> Values(const char* sql, bool allowed) {
        if (hdl_ < 0) {
            int params = 0;
            EXPECT_EQ(vrex_prepare(sql, &hdl_, &params), 0) << q_info;
        }
        Stmt().direct.allowed = allowed;
        EXPECT_EQ(vrex_execute(hdl_, nullptr), 0) << q_info;
        int n = vrex_num_result_columns(hdl_);
        std::vector<std::string> out;
        auto take_row = [&] {
            for (int i = 0; i < n; ++i) {
                ResultValue v;
                EXPECT_EQ(vrex_get_result(hdl_, i, &v), 0);
                std::string text = std::to_string(v.type) + ":" + std::to_string(v.null_flag) + ":" +
                                   std::to_string(v.size) + ":";
                for (int b = 0; v.null_flag == 0 && b < v.size; ++b) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(v.data)[b]);
                    text += hex;
                }
                out.push_back(text);
            }
        };
        while (vrex_fetch(hdl_) == 0)
            take_row();
        EXPECT_EQ(q_status, Q_NOTFOUND) << q_info;
        out.push_back("end");
        take_row();
        vrex_close_stmt(hdl_);
        return out;
    }

    // The query's values through the general path, then the direct one; *served the columns the
    // direct path wrote.
    void Compare(const char* sql, int served, size_t rows) {
        SCOPED_TRACE(sql);
        std::vector<std::string> general = Values(sql, false);
        EXPECT_EQ(Stmt().direct.count(), 0);
        std::vector<std::string> direct = Values(sql, true);
        EXPECT_EQ(Stmt().direct.count(), served);
        EXPECT_EQ(direct, general);
        int n = vrex_num_result_columns(hdl_);
        EXPECT_EQ(general.size(), (rows + 1) * static_cast<size_t>(n) + 1);
        // A second execution of the direct plan (the paths already set up) gives the same.
        EXPECT_EQ(Values(sql, true), general);
        vrex_drop_stmt(hdl_);
        hdl_ = -1;
    }
};

TEST_F(DirectResultsLive, EveryItemTypeAsTheGeneralPathWritesIt) {
    // Thirteen items, the array's three elements and the record number.
    Compare("SELECT * FROM TYPES", 16, 4);
    Compare("SELECT DAY, CHARS, CHARS, ROWID, LIST__2 FROM TYPES", 5, 4);
}

TEST_F(DirectResultsLive, ConditionsReadTheColumnsTheyNeed) {
    // The WHERE reads a selected column (loaded and written directly) and one not selected.
    Compare("SELECT CHARS, INT4 FROM TYPES WHERE INT4 < 0", 2, 2);
    Compare("SELECT CHARS FROM TYPES WHERE REAL8 > 0 AND DAY IS NOT NULL", 1, 1);
    Compare("SELECT UPPER FROM TYPES WHERE ROWID = 3", 1, 1);
    Compare(
        "SELECT CHARS, JINT FROM TYPES WHERE EXISTS (SELECT INT4 FROM OTHER WHERE OTHER.INT4 = TYPES.INT4)",
        2, 1);
    Compare("SELECT INT2 FROM TYPES WHERE 1 = 0", 0, 0);
}

TEST_F(DirectResultsLive, TheGeneralPathServesWhatTheDirectOneDeclines) {
    // Expressions beside plain columns: only the plain ones go direct.
    Compare("SELECT INT4 + 1, CHARS, UCASE(CHARS), CAST(INT8 AS CHAR(12)) FROM TYPES", 1, 4);
    // Joins, sorted, DISTINCT, grouped, aggregate and UNION results: none.
    Compare("SELECT a.CHARS, b.INT4 FROM OTHER b, TYPES a WHERE a.ROWID = b.INT4", 0, 1);
    Compare("SELECT CHARS FROM TYPES ORDER BY CHARS", 0, 4);
    Compare("SELECT DISTINCT ZONED FROM TYPES", 0, 3);
    Compare("SELECT LOGICAL, COUNT(*) FROM TYPES GROUP BY LOGICAL", 0, 3);
    Compare("SELECT COUNT(*), MAX(CHARS) FROM TYPES", 0, 1);
    Compare("SELECT INT4 FROM TYPES UNION SELECT INT4 FROM OTHER", 0, 5);
    Compare("SELECT n FROM (SELECT CHARS AS n FROM TYPES)", 0, 4);
}

} // namespace
} // namespace image_test
