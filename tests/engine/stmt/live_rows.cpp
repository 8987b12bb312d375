// Rows of a statement as texts, for the tests against the stand-in server.
#include "engine/stmt/live_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace image_test {

namespace {

// Statements are run through the engine interface and their result values turned into text that
// tests can compare. run_rows executes, lets fetch_rows collect the rows through value_text, then
// drops the handle; run_change does the same without fetching. A caller of fetch_rows keeps its
// handle and has to drop it.
std::string value_text(const ResultValue& v) {
    if (v.null_flag != 0)
        return "-";
    char text[64];
    switch (v.type) {
    case VREX_INTEGER: {
        int32_t x = 0;
        std::memcpy(&x, v.data, sizeof x);
        return std::to_string(x);
    }
    case VREX_DOUBLE:
    // Both types are read as an eight-byte double.
    case VREX_FLOAT: {
        double d = 0;
        std::memcpy(&d, v.data, sizeof d);
        std::snprintf(text, sizeof text, "%g", d);
        return text;
    }
    case VREX_DATE: {
        // A date arrives as three 16-bit integers: year, month, day.
        int16_t ymd[3] = {};
        std::memcpy(ymd, v.data, sizeof ymd);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", ymd[0], ymd[1], ymd[2]);
        return text;
    }
    default:
        // The text ends at the first zero byte or after v.size bytes, so the data needs no
        // terminator.
        return std::string(static_cast<const char*>(v.data),
                           strnlen(static_cast<const char*>(v.data), static_cast<size_t>(v.size)));
    }
}

} // namespace

void OrdersLive::SetUp() {
    ImageLive::SetUp();
    nls_set_charset("ISO8859-1"); // the scanner's character classes
    // A failed assertion leaves SetUp at once, so the database is opened only on a started server.
    ASSERT_TRUE(Start());
    ASSERT_EQ(vrex_open_db("IMAGE6", Path("ORDERS").c_str(), 0, 0, nullptr, nullptr, nullptr), 0) << q_info;
}

RowList fetch_rows(int hdl, int* status) {
    RowList rows;
    int n = vrex_num_result_columns(hdl);
    // Any nonzero return ends the loop, failures included; the caller tells them from the normal
    // end by *status.
    while (vrex_fetch(hdl) == 0) {
        std::string row;
        for (int i = 0; i < n; i++) {
            ResultValue v;
            EXPECT_EQ(vrex_get_result(hdl, i, &v), 0);
            if (i > 0)
                row += '|';
            row += value_text(v);
        }
        rows.push_back(row);
    }
    *status = q_status;
    return rows;
}

RowList run_rows(const char* text, int* status) {
    int hdl = -1;
    if (vrex_exec_direct(text, nullptr, &hdl) != 0) {
        *status = q_status;
        return {};
    }
    // The status is saved before the drop, which may change q_status.
    RowList rows = fetch_rows(hdl, status);
    vrex_drop_stmt(hdl);
    return rows;
}

int run_change(const char* text, int* rows) {
    int hdl = -1;
    if (vrex_exec_direct(text, nullptr, &hdl) != 0)
        return -1;
    // The count belongs to the statement, so it is read before the handle is dropped.
    if (rows != nullptr)
        *rows = vrex_num_rows(hdl);
    vrex_drop_stmt(hdl);
    return 0;
}

} // namespace image_test
