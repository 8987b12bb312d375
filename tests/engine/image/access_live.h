// Access paths of the IMAGE binding against a live stand-in server serving the "keyed" fixture:
// column references, conditions and candidates made by hand, paths driven through the database's
// slots, and the record numbers a pass delivers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/image/access.h"
#include "engine/image/image_live.h"
#include "engine/mgmt/optim_candidate.h"
#include "expr/field_value.h"
#include "support/temp_dir.h"

namespace image_test {

class AccessLive : public ImageLive {
  protected:
    // Starts the server with these further options and opens the fixture database.
    void Open(std::vector<std::string> more = {});
    // The same with database "big" made in a folder of the test's own: a schema and the data
    // files by name ("ORDERS.data").
    void OpenGenerated(const std::string& schema,
                       const std::vector<std::pair<std::string, std::string>>& files,
                       std::vector<std::string> more = {});

    // A column reference of FROM entry occ to a plain column (or an array element).
    FIELD_VALUE* Column(const char* table, const char* name, int occ = 0, int element = -1);
    // The record-number column of table for FROM entry occ.
    FIELD_VALUE* RowId(const char* table, int occ = 0);

    // A keyed path of FROM entry 0 on table.column for the condition op (=, <, <=, >, >=,
    // BETWEEN, IN or LIKE expression code) with its values: "i:5", "d:-2.5", "s:text", "null";
    // a LIKE takes its pattern text. The column's record-number column is loaded as well and
    // returned in *rid. The candidate must be served (or, for LIKE, have a full-text field).
    VAccess* Keyed(const char* table, const char* column, int op, std::vector<std::string> values,
                   FIELD_VALUE** rid, int flags = 0);
    // A value kept alive for the test, written as for Keyed.
    EXPR* Val(const std::string& token);
    EXPR* Keep(ExprPtr node);

    // A candidate as the optimiser records it: GetIndexRef decides Acc_HasIndex; a LIKE gets
    // its full-text field.
    OptimCandidate Cand(FIELD_VALUE* key, EXPR* other, int op, int flags = 0, int len = 0);

    // Init (once per path), start, then every row: the record numbers of the row-id column
    // rid, or -1 as the answer when a fetch fails; a NULL row gives 0.
    std::vector<int> ReadAll(VAccess* path, FIELD_VALUE* rid);
    // Start then every row, the path already initialised.
    std::vector<int> Pass(VAccess* path, FIELD_VALUE* rid);
    // Owns a path made by a factory.
    VAccess* Own(VAccess* path);
    TableHdl Table(const char* name) { return TableHdl{0, TableIdx(*db_, name)}; }

    std::unique_ptr<ImageDb6> db_;
    std::vector<std::unique_ptr<FIELD_VALUE>> columns_;
    std::vector<ExprPtr> values_;
    std::vector<std::unique_ptr<VAccess>> paths_;
    FieldList fields_;
    vrex_test::TempDir root_{"vrex-access"};
};

} // namespace image_test
