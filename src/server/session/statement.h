// Statement: the server's half of one ODBC statement handle of a session. It prepares and executes
// SQL through the engine, reads the result through its cursor, hands rows out one at a time or up
// to twenty to a reply, and keeps its options, cursor name, result description and diagnostics.
//
// Results: 1 success, 100 no data, 0 failure with the reason in the pending CqlError.
//
// Threads: a statement belongs to one session of one process, used by one thread; the cursor-name
// counter is process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vrex.h"
#include "server/proto/constants.h"
#include "server/proto/cql_string.h"
#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "server/proto/lists.h"
#include "server/session/catalog_columns.h"
#include "server/session/cursor.h"
#include "server/session/error_data.h"

class SqlServer;
class MessageStringElement;

// The parameter values of one execution: entries that point into the request's elements, so the
// list lives only during the engine call.
struct BoundParams {
    std::vector<ParamDesc> descs;
    ParamList list;
};

class Statement : public XListElement,
                  public StatementConstants,
                  public ErrorConstants,
                  public SqlServerIdentifiers,
                  public CqlConstants {
  public:
    Statement() = default;
    ~Statement() override = default;

    // Cursor kinds for OpenCursor.
    enum class CursorKind { Database, Virtual };

    // Replaces the cursor: over an engine statement (handle) with its result columns, or an empty
    // in-memory one with the constant column table.
    int OpenCursor(CursorKind kind, int handle, const CursorColumnDesc* table);
    // A new result description from the descriptors (none: an empty one); tableName or none.
    int CreateResult(const char* tableName, const CursorColumnDesc* columns);
    // Deletes the reply buffers and forgets a failed bulk: every new result and every close of the
    // cursor comes here.
    void FreeFetchData();
    // The parameter list for the engine; none with the reason recorded.
    std::unique_ptr<BoundParams> BindParameters(ParameterDataSet* params);

    int Prepare(const char* text, int32_t& numParams);
    int ExecDirect(const char* text, ParameterDataSet* params);
    int Execute(ParameterDataSet* params);
    // The next row with the columns of the vector, in its order, values by reference.
    int Fetch(FetchDataSet*& reply, const std::vector<uint16_t>& columns);
    // Up to 20 next rows with every column, values copied. Once a bulk of the result has failed,
    // the later ones answer 100 with no rows, without fetching or queueing a diagnostic, until the
    // result goes (a client may have asked for several bulks before it read the failure).
    int FetchBulk(FetchDataBulk*& reply);
    int GetData(FetchData& data, uint16_t column);
    int RowCount(int32_t& n);
    int GetRowNumber(uint32_t& n);
    int GetCursorName(SqlServer& session, String& name);
    int SetCursorName(SqlServer& session, const char* name);
    int FreeStmt(int option);
    int GetProp(const MessageStringElement& name, MessageStringElement& value);
    int SetProp(const MessageStringElement& name, const MessageStringElement& value);

    // Catalog listings selected by search patterns (empty or "%": everything).
    int Tables(const String& qualifier, const String& owner, const String& table, const String& type);
    int Columns(const String& qualifier, const String& owner, const String& table, const String& column);
    int TablePrivileges(const String& qualifier, const String& owner, const String& table);
    // Catalog results for one table named exactly (empty qualifier or owner: any).
    int Statistics(const String& qualifier, const String& owner, const String& table, int32_t unique,
                   int32_t accuracy);
    int PrimaryKeys(const String& qualifier, const String& owner, const String& table);
    // Paths from the primary-key tables to the foreign-key tables; every empty name matches any.
    int ForeignKeys(const String& pkQualifier, const String& pkOwner, const String& pkTable,
                    const String& fkQualifier, const String& fkOwner, const String& fkTable);
    // Type information: every type (sqlType 0) or the first entry of that type.
    int GetTypeInfo(int32_t sqlType);
    // One type row; a date or time entry of the other numbering adds none and succeeds.
    int AddTypeRow(const TypeInfoEntry& entry);
    // Best row identifier (1) and row version (2) are described with no rows; others fail.
    int SpecialColumns(int32_t columnType, const String& qualifier, const String& owner, const String& table);

    Cursor* CurrentCursor() { return cursor_.get(); }
    // Hands the result description over to the reply.
    std::unique_ptr<ResultElementDescriptorList> TakeResult() { return std::move(result_); }
    ResultElementDescriptorList* Result() { return result_.get(); }
    const String& CursorName() const { return cursorName_; }
    ErrorDataList& Errors() { return errors_; }

    int32_t bookmarkUse = 0;
    int32_t concurrency = 1;
    int32_t cursorType = 0;
    uint32_t maxLength = 0;
    uint32_t maxRows = 0; // 0: no limit
    int32_t noscan = 0;
    int32_t retrieveData = 1;
    uint32_t rowsetSize = 1;

    // Rows in one bulk reply.
    static constexpr int BULK_ROWS = 20;

    // The FetchData after previous (the first without one), appended when the set has no more;
    // none when memory is short. Inline: it runs once per value.
    static FetchData* DataAt(FetchDataSet& set, FetchData* previous) {
        FetchDataList* list = set.DataList();
        FetchData* next = previous ? list->Next() : list->First();
        return next ? next : AppendData(set);
    }

  private:
    // True when the row limit stops a database cursor before its next row.
    bool RowLimitReached(const char* who) const;
    int NoResult();
    // Opens an empty in-memory cursor for a catalog result.
    int OpenCatalog(CatalogResult result);
    // Describes the catalog result built in the cursor; on failure the cursor goes.
    int FinishCatalog(CatalogResult result, int rc);
    static FetchData* AppendData(FetchDataSet& set);
    // Fills the bulk reply with up to BULK_ROWS next rows of cursor: 1, 100 when there was none,
    // or the failure.
    template <class AnyCursor> int FillBulk(AnyCursor& cursor);

    // True between a successful execution and the next close or prepare: the engine has rows to
    // read only then, and a fetch of a statement that was only prepared must be refused here.
    bool HasRows() const {
        return cursor_ && cursor_->HasResult() && (executed_ || !cursor_->IsDatabaseCursor());
    }

    std::unique_ptr<Cursor> cursor_;
    bool executed_ = false;
    String cursorName_;
    std::unique_ptr<ResultElementDescriptorList> result_;
    ErrorDataList errors_;
    std::unique_ptr<FetchDataSet> fetchReply_;
    std::unique_ptr<FetchDataBulk> bulkReply_;
    // A bulk of the current result failed (see FetchBulk).
    bool bulkFailed_ = false;
};
