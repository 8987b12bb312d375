// SqlRowsDb and the SQL test fixture.
#include "engine/stmt/sql_rows_db.h"

#include <cstdlib>
#include <cstring>

#include "engine/mgmt/mgmt.h"
#include "engine/parser/parse_entry.h"
#include "engine/parser/parser.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace stmt_test {

using query_test::I;
using query_test::N;
using query_test::S;

// Splits each column text into name and width, kept in the order of tables so that one pair of
// table and field index serves both lists. "NAME:30" gives NAME and 30. "K#" has no colon, so it
// gives width 0, and the mark is cut off to leave K.
SqlRowsDb::SqlRowsDb(std::vector<query_test::RowsTable> t) : RowsDb(std::move(t)) {
    for (auto& table : tables) {
        names_.emplace_back();
        widths_.emplace_back();
        for (auto& c : table.columns) {
            size_t colon = c.find(':');
            widths_.back().push_back(colon == std::string::npos ? 0 : std::atoi(c.c_str() + colon + 1));
            std::string name = c.substr(0, colon);
            // The name must not be empty, since back() needs a last character.
            names_.back().push_back(name.back() == '#' ? name.substr(0, name.size() - 1) : name);
        }
    }
}

// The match is exact, case included, so names have to arrive in the upper case of the tables. The
// table index is not checked; an unknown column gives -1.
int SqlRowsDb::FindField(int table_idx, const char* name, int) {
    const auto& cols = names_[static_cast<size_t>(table_idx)];
    for (size_t i = 0; i < cols.size(); i++)
        if (cols[i] == name)
            return static_cast<int>(i);
    return -1;
}

int SqlRowsDb::GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) {
    if (RowsDb::GetFieldInfo(hdl, info) != 0)
        return -1;
    auto t = static_cast<size_t>(hdl.table_idx);
    auto f = static_cast<size_t>(hdl.field_idx);
    // Points into names_, so the name lasts as long as this database object.
    info->name = names_[t][f].c_str();
    if (widths_[t][f] > 0) {
        info->display_width = widths_[t][f];
        // One more than the width, for the terminator: 30 characters take 31 bytes.
        info->storage_length = widths_[t][f] + 1;
    }
    return 0;
}

void SqlTest::SetUp() {
    vrex_init();
    nls_set_charset("ISO8859-1"); // the scanner's character classes
    // Has to precede the open, which creates the database through this maker. Tables() is
    // evaluated once, here, and each database made gets its own copy.
    mgmt().SetImage6Maker([t = Tables()] { return std::make_unique<SqlRowsDb>(t); });
    ASSERT_EQ(vrex_open_db("IMAGE6", "rows", 1, 0, nullptr, nullptr, nullptr), 0);
    previous_ = parser_set_actions(&parser_instance());
}

// V is NULL for cy. U has K = 1 twice and no K = 2, so a correlated subquery can meet several rows
// or none.
std::vector<query_test::RowsTable> SqlTest::Tables() {
    return {
        {"T",
         {"K#", "NAME", "V#", "ROWID#"},
         {{I(1), S("ann"), I(10), I(101)}, {I(2), S("bob"), I(20), I(102)}, {I(3), S("cy"), N(), I(103)}}},
        {"U", {"K#", "W#"}, {{I(1), I(100)}, {I(1), I(101)}, {I(3), I(300)}}},
    };
}

void SqlTest::TearDown() {
    parser_set_actions(previous_);
    parser_instance().Reset();
    vrex_close_db();
    vrex_exit();
    mgmt().SetImage6Maker(nullptr);
}

std::unique_ptr<SQLStmt> SqlTest::Prepare(const char* text) {
    // Emptied so that a text left by an earlier statement is not taken for this one's; q_status is
    // not reset.
    q_info[0] = '\0';
    return parse_statement(text);
}

std::vector<std::string> SqlTest::Rows(SQLStmt* s, int* status) {
    std::vector<std::string> rows;
    ParamList none;
    if (s->execute(&none) != 0) {
        *status = q_status;
        return rows;
    }
    // Bounds a fetch that never ends. A result of exactly max_rows_ rows also ends with status -1,
    // as the fetch that would report the end is not made.
    for (int guard = 0; guard < max_rows_; guard++) {
        if (s->fetch() != 0) {
            *status = q_status;
            return rows;
        }
        std::string row;
        for (int i = 0; i < s->num_result_columns(); i++) {
            ResultValue v;
            EXPECT_EQ(s->get_result(i, &v), 0);
            if (i > 0)
                row += '|';
            if (v.null_flag != 0) {
                row += '-';
            } else if (v.type == VREX_INTEGER) {
                int32_t n = 0;
                std::memcpy(&n, v.data, sizeof n);
                row += std::to_string(n);
            } else {
                // Text arrives with its terminator.
                row += std::string(static_cast<const char*>(v.data),
                                   strnlen(static_cast<const char*>(v.data), static_cast<size_t>(v.size)));
            }
        }
        rows.push_back(row);
    }
    *status = -1;
    return rows;
}

} // namespace stmt_test
