// Statement: cursor and result set-up, prepare and execute, counters, closing and properties.
#include "server/session/statement.h"

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/proto/element.h"
#include "server/session/vrex_binding.h"

namespace {

// A null or empty default qualifier from the engine becomes "VREX", so CreateResult has a
// non-empty owner for columns that bring none.
const char* Qualifier() {
    const char* q = vrex_get_default_qual();
    return q && q[0] ? q : "VREX";
}

} // namespace

// Reply pointers handed out by Fetch or FetchBulk are invalid after this; the next fetch allocates
// new ones.
void Statement::FreeFetchData() {
    fetchReply_.reset();
    bulkReply_.reset();
    bulkFailed_ = false;
}

// cursor_ is assigned only at the very end, so a failure at any step leaves the statement with no
// cursor rather than a half-described one.
int Statement::OpenCursor(CursorKind kind, int handle, const CursorColumnDesc* table) {
    cursor_.reset();
    FreeFetchData();
    if (kind == CursorKind::Virtual) {
        auto cursor = alloc_new<VirtualCursor>();
        if (!cursor)
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        cursor->SetColumns(table);
        cursor_ = std::move(cursor);
        return 1;
    }
    std::unique_ptr<DatabaseCursor> cursor(alloc_seam_fails() ? nullptr
                                                              : new (std::nothrow) DatabaseCursor(handle));
    if (!cursor) {
        vrex_drop_stmt(handle); // nobody else holds the engine statement
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    }
    // Negative is an engine error. Zero means the statement yields no result set: the cursor is
    // still kept, but without columns or the result mark set below.
    int n = vrex_num_result_columns(handle);
    if (n < 0)
        return Vrex::MapError(n);
    if (n > 0) {
        auto columns = alloc_new<CursorColumnArray>();
        // One extra place for the terminator: 3 columns reserve 4 entries, so the push_back calls
        // below, which run outside alloc_try, never need to allocate.
        bool ok = columns && alloc_try([&] { columns->descs.reserve(static_cast<size_t>(n) + 1); });
        if (!ok)
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        bool writable = !Vrex::ReadOnly();
        for (int i = 0; i < n; ++i) {
            ResultColumnDesc desc;
            int rc = vrex_result_column(handle, i, &desc);
            if (rc != 0)
                return Vrex::MapError(rc);
            int sqlType = 0;
            // Returns 0 without recording an error here, so the reason has to come from
            // MapColumnType.
            if (Vrex::MapColumnType(desc.type, &sqlType) != 1)
                return 0;
            CursorColumnDesc out;
            if (!alloc_try([&] {
                    // A null name must become "", because CreateResult takes a null name for the
                    // end of the table and would drop this column and those after it. Owner and
                    // table may stay null; CreateResult has fallbacks for them.
                    out.name = columns->Keep(desc.name ? desc.name : "");
                    out.owner = columns->Keep(desc.owner);
                    out.table = columns->Keep(desc.table);
                }))
                return CQL_ERROR(ERR_MEMORY_ALLOCATION);
            out.sqlType = sqlType;
            out.length = desc.length;
            out.nullable = desc.nullable != 0;
            out.precision = desc.precision;
            out.scale = static_cast<int16_t>(desc.scale);
            // Bit 0 marks an updatable column and is read back in CreateResult. In read-only mode
            // no column gets it, whatever the engine says.
            out.flags = desc.updatable != 0 && writable ? 1 : 0;
            columns->descs.push_back(out);
        }
        // The empty descriptor ends the table for loops that stop at a null name.
        columns->descs.push_back({});
        cursor->SetColumns(std::move(columns));
        cursor->SetResult(true);
    }
    cursor_ = std::move(cursor);
    return 1;
}

// Builds result_ anew from a table ended by a null name. Without a table the list stays empty, the
// cursor's result mark is left alone and the call still succeeds.
int Statement::CreateResult(const char* tableName, const CursorColumnDesc* columns) {
    const char* qualifier = Qualifier();
    const char* table = tableName ? tableName : "SQL_RESULT";
    gdebug_printf('S', 2, "Statement::CreateResult() qualifier=%s, tableName=%s", qualifier, table);
    result_ = alloc_new<ResultElementDescriptorList>();
    if (!result_)
        return CQL_ERROR(ERR_MEMORY_ALLOCATION);
    if (!columns)
        return 1;
    for (int idx = 0; columns[idx].name; ++idx) {
        const CursorColumnDesc& c = columns[idx];
        bool updatable = (c.flags & 1) != 0;
        gdebug_printf('S', 2, " idx=%d, col=%s length=%d, precision=%d scale=%d nullable=%d updatable=%d",
                      idx, c.name, c.length, c.precision, c.scale, c.nullable, updatable ? 1 : 0);
        if (c.owner && c.table)
            gdebug_printf('S', 2, "  owner=%s table=%s", c.owner, c.table);
        auto desc = alloc_new<ResultElementDescriptor>();
        // A column without owner or table takes the defaults: with no default qualifier and no
        // tableName, a computed column is described as owner "VREX", table "SQL_RESULT".
        if (!desc || !desc->Set(c.name, static_cast<uint32_t>(c.length), c.nullable,
                                c.owner ? c.owner : qualifier, static_cast<uint32_t>(c.precision), c.scale,
                                c.table ? c.table : table, c.sqlType, updatable))
            return CQL_ERROR(ERR_MEMORY_ALLOCATION);
        result_->Append(std::move(desc));
    }
    // OpenCursor does not mark a virtual cursor, so this call is what lets HasRows accept a
    // catalog result.
    if (cursor_)
        cursor_->SetResult(true);
    return 1;
}

// No parameters is not a failure: the caller gets an object with no entries. Null means failure,
// and the callers then return 0 without calling the engine.
std::unique_ptr<BoundParams> Statement::BindParameters(ParameterDataSet* params) {
    auto bound = alloc_new<BoundParams>();
    if (!bound) {
        CQL_ERROR(ERR_MEMORY_ALLOCATION);
        return nullptr;
    }
    ParameterDataList* list = params ? params->List() : nullptr;
    if (!list)
        return bound;
    // Reserving the full count up front keeps push_back in the loop from allocating outside
    // alloc_try.
    if (!alloc_try([&] { bound->descs.reserve(list->ListSize()); })) {
        CQL_ERROR(ERR_MEMORY_ALLOCATION);
        return nullptr;
    }
    for (ParameterData* p = list->First(); p; p = list->Next()) {
        int engineType = 0;
        // A value the decoder could not read as its type never reaches the engine.
        if (p->Refused()) {
            CQL_ERROR(ERR_INVALID_ARGUMENT);
            return nullptr;
        }
        if (Vrex::MapSqlType(p->SqlType(), &engineType) != 1)
            return nullptr;
        ParamDesc d;
        d.number = p->Number();
        d.null = p->IsNull() ? 1 : 0;
        d.type = engineType;
        d.data = p->Data();
        d.size = static_cast<int>(p->Length());
        bound->descs.push_back(d);
    }
    // Set after the loop, when descs no longer changes, because params points straight into the
    // vector's storage.
    bound->list.count = static_cast<int>(bound->descs.size());
    bound->list.params = bound->descs.data();
    return bound;
}

// The old cursor goes before the engine is asked, so a failed prepare also loses the previous
// statement. executed_ stays false, and HasRows refuses fetches until Execute succeeds.
int Statement::Prepare(const char* text, int32_t& numParams) {
    cursor_.reset();
    executed_ = false;
    FreeFetchData();
    int handle = -1;
    int count = 0;
    int rc = vrex_prepare(text, &handle, &count);
    if (rc != 0)
        return Vrex::MapError(rc);
    // Written only once the engine has accepted the text; on an engine error the caller's value is
    // unchanged.
    numParams = count;
    rc = OpenCursor(CursorKind::Database, handle, nullptr);
    if (rc == 1)
        rc = CreateResult(nullptr, cursor_->Columns());
    // A cursor whose result could not be described is dropped, so that Execute cannot run it
    // later.
    if (rc != 1)
        cursor_.reset();
    return rc;
}

// Prepares and runs in one step. Parameters are bound first, so a bad value is reported before the
// engine sees the statement, though the previous cursor is already gone by then.
int Statement::ExecDirect(const char* text, ParameterDataSet* params) {
    cursor_.reset();
    executed_ = false;
    FreeFetchData();
    auto bound = BindParameters(params);
    if (!bound)
        return 0;
    int handle = -1;
    int rc = vrex_exec_direct(text, &bound->list, &handle);
    bound.reset();
    if (rc != 0)
        return Vrex::MapError(rc);
    rc = OpenCursor(CursorKind::Database, handle, nullptr);
    if (rc == 1)
        rc = CreateResult(nullptr, cursor_->Columns());
    if (rc != 1)
        cursor_.reset();
    // Set only when the cursor and its description both succeeded, since HasRows relies on it to
    // allow fetching.
    executed_ = rc == 1;
    return rc;
}

// Reruns the statement held by the cursor and keeps the cursor and its columns, so it can be
// called repeatedly after one Prepare. A catalog cursor has no engine statement and is refused.
int Statement::Execute(ParameterDataSet* params) {
    if (!cursor_ || !cursor_->IsDatabaseCursor())
        return CQL_ERROR(ERR_CURSOR_STATE);
    // Ends reading of the previous execution before the engine statement runs again.
    cursor_->Close();
    executed_ = false;
    FreeFetchData();
    auto bound = BindParameters(params);
    if (!bound)
        return 0;
    int rc = vrex_execute(static_cast<DatabaseCursor&>(*cursor_).Handle(), &bound->list);
    bound.reset();
    executed_ = rc == 0;
    // Unlike the other calls, success goes through MapError too, so it has to turn 0 into this
    // class's 1.
    return Vrex::MapError(rc);
}

// The answer of Fetch and FetchBulk when HasRows is false; stale replies are dropped as well.
int Statement::NoResult() {
    FreeFetchData();
    return CQL_ERROR(ERR_CURSOR_STATE);
}

// Asks only for a cursor, not a result, so a statement without result columns can still report its
// count.
int Statement::RowCount(int32_t& n) {
    if (!cursor_)
        return CQL_ERROR(ERR_CURSOR_STATE);
    return cursor_->NumRows(n);
}

// Checks for a result but not for execution, so a statement that was only prepared is answered
// too.
int Statement::GetRowNumber(uint32_t& n) {
    if (!cursor_ || !cursor_->HasResult())
        return CQL_ERROR(ERR_CURSOR_STATE);
    n = cursor_->RowNumber();
    return 1;
}

// The options are ODBC's SQLFreeStmt values: close, drop, unbind and reset parameters.
int Statement::FreeStmt(int option) {
    switch (option) {
    case 0:
        // The cursor survives a close, so a prepared statement can be executed again without a new
        // Prepare.
        if (cursor_)
            cursor_->Close();
        executed_ = false;
        FreeFetchData();
        return 1;
    case 1:
        // Drop removes the cursor, so Execute fails with a cursor state error until the next
        // Prepare or ExecDirect. executed_ needs no reset, as HasRows tests the cursor first.
        cursor_.reset();
        FreeFetchData();
        return 1;
    case 2:
        // Bindings live in the driver: nothing to undo here, so it answers like reset.
        gdebug_printf('S', 2, "Statement::FreeStmt(UNBIND)");
        return 1;
    case 3:
        gdebug_printf('S', 2, "Statement::FreeStmt(RESET_PARAMS)");
        return 1;
    default:
        return CQL_ERROR(ERR_INVALID_ARGUMENT);
    }
}

// Statements have no properties of their own: each name is answered as unknown and the value
// argument is left untouched.
int Statement::GetProp(const MessageStringElement& name, MessageStringElement&) {
    gdebug_printf('S', 3, "Statement::GetProp(propName=%s)", name.value.Data() ? name.value.Data() : "");
    return CQL_ERROR(ERR_PROPERTY_UNKNOWN);
}

int Statement::SetProp(const MessageStringElement& name, const MessageStringElement&) {
    // A value may carry a database password: it never reaches the trace.
    gdebug_printf('S', 3, "Statement::SetProp(propName=%s, propValue=%s)",
                  name.value.Data() ? name.value.Data() : "", "********");
    return CQL_ERROR(ERR_PROPERTY_UNKNOWN);
}
