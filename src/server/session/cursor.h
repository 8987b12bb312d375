// Cursors: how a statement reads its result. A DatabaseCursor reads the rows of an engine
// statement (which it owns); a VirtualCursor holds rows the server built in memory for catalog and
// type-information results. The statement layer sees only the Cursor operations.
//
// Results: 1 success, 100 no more rows, 0 or another code on failure. Every failure has a pending
// CqlError recorded, so the diagnostic the handler queues is the real one.
//
// Threads: a cursor belongs to one statement of one session, used by one thread. SqlTypeName uses
// one process-wide buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vrex.h"
#include "server/proto/constants.h"
#include "server/proto/lists.h"
#include "server/session/cursor_column_desc.h"

// prefix + the SQL type's name + suffix, in one process-wide buffer that the next call overwrites.
const char* SqlTypeName(int32_t sqlType, const char* prefix, const char* suffix);

class Cursor : public SqlServerIdentifiers, public ErrorConstants {
  public:
    Cursor() = default;
    virtual ~Cursor() = default;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Installs a constant table (not owned; none clears) and counts its columns. Returns 1.
    int SetColumns(const CursorColumnDesc* table);
    // Installs an array the cursor owns from now on. Returns 1.
    int SetColumns(std::unique_ptr<CursorColumnArray> owned);
    const CursorColumnDesc* Columns() const { return columns_; }
    uint32_t NumColumns() const { return numColumns_; }

    virtual int Close();
    virtual int IsDatabaseCursor() const = 0;
    // Adds a row of empty (NULL) columns and makes it current; only in-memory cursors have rows to add.
    virtual int NewRow();
    // The number of rows: built rows, or what the engine reports (-1 when it does not know).
    virtual int NumRows(int32_t& n) = 0;
    virtual int Fetch() = 0;
    // The value of column (from 1) of the current row; data stays owned by the cursor and is valid
    // until its next operation.
    virtual int GetColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size,
                          int16_t& null) = 0;
    // Sets column (from 1) of the current row; a negative size takes the descriptor's length.
    virtual int SetColumn(uint32_t column, const void* data, int32_t size);

    // Rows fetched since creation or the last Close.
    uint32_t RowNumber() const { return rowCounter_; }
    bool HasResult() const { return result_; }
    void SetResult(bool result) { result_ = result; }

  protected:
    // The trace of a column value: one line, or a hex dump of a value with bytes.
    static void TraceColumn(const char* prefix, uint32_t column, int32_t sqlType, const void* data,
                            uint32_t size, int16_t null);
    // The out-of-range trace and 3028 recorded; returns 3028.
    static int ColumnOutOfRange(const char* what, uint32_t column);

    uint32_t rowCounter_ = 0;

  private:
    const CursorColumnDesc* columns_ = nullptr;
    std::unique_ptr<CursorColumnArray> owned_;
    uint32_t numColumns_ = 0;
    bool result_ = false;
};

// Reads the rows of an engine statement, which it owns: the destructor drops it.
class DatabaseCursor final : public Cursor {
  public:
    explicit DatabaseCursor(int handle) : handle_(handle) {}
    ~DatabaseCursor() override;

    int Handle() const { return handle_; }
    // Closes the engine's result; the statement stays prepared for another execution.
    int Close() override;
    int IsDatabaseCursor() const override { return 1; }
    int NumRows(int32_t& n) override;
    int Fetch() override;
    int GetColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size,
                  int16_t& null) override {
        // The column number comes from the client: the engine sees only numbers of its own columns.
        if (column == 0 || column > NumColumns())
            return ColumnOutOfRange("DatabaseCursor::GetColumn()", column);
        return ReadColumn(column, sqlType, data, size, null);
    }
    // GetColumn of a column from 1 to NumColumns. Inline: a bulk fetch reads every value through it.
    int ReadColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size, int16_t& null) {
        null = 1;
        ResultValue value;
        int rc = vrex_get_result(handle_, static_cast<int>(column - 1), &value);
        if (rc != 0)
            return EngineError(rc);
        if ((types_.size() < column || types_[column - 1].engineType != value.type || value.type == 0) &&
            !MapType(column, value.type))
            return 0;
        sqlType = types_[column - 1].sqlType;
        data = value.data;
        size = value.size > 0 ? static_cast<uint32_t>(value.size) : 0;
        // An engine NULL stays NULL even where the engine left a data pointer behind.
        if (value.data && !value.null_flag)
            null = 0;
        if (traceValues_)
            TraceColumn("DatabaseCursor::GetColumn() #%u type=", column, sqlType, data, size, null);
        return 1;
    }

  private:
    // The SQL type of a column's last engine value type: the same for every row of a result, so
    // it is mapped once (the mapping depends only on the session's settings).
    struct ColumnType {
        int32_t engineType = 0; // 0: not mapped yet
        int32_t sqlType = 0;
    };

    // Maps and keeps the SQL type of column's engine value type; false with the error recorded.
    bool MapType(uint32_t column, int32_t engineType);
    static int EngineError(int rc);

    int handle_;
    std::vector<ColumnType> types_;
    // Whether values are traced, decided once per row by Fetch rather than once per value.
    bool traceValues_ = false;
};

// One column value of a row built in memory: no data, length 0 and NULL when new.
struct CursorColumn {
    std::unique_ptr<uint8_t[]> data;
    uint32_t length = 0;
    int16_t null = 1;
};

// One row built in memory: as many columns as its cursor has.
class CursorRow : public XListElement, public ErrorConstants {
  public:
    // Allocates count NULL columns; false when memory is short.
    bool SetColumns(uint32_t count);
    CursorColumn* Columns() { return columns_.get(); }

  private:
    std::unique_ptr<CursorColumn[]> columns_;
};

// Rows the server built, read from before the first row to past the last one.
class CursorRowList : public TypedXList<CursorRow> {};

class VirtualCursor : public Cursor {
  public:
    ~VirtualCursor() override = default;

    // Deletes every row.
    int Close() override;
    int IsDatabaseCursor() const override { return 0; }
    int NewRow() override;
    int NumRows(int32_t& n) override;
    int Fetch() override;
    int GetColumn(uint32_t column, int32_t& sqlType, const void*& data, uint32_t& size,
                  int16_t& null) override;
    int SetColumn(uint32_t column, const void* data, int32_t size) override;

  private:
    CursorRowList rows_;
    CursorRow* current_ = nullptr; // in rows_; none before the first and past the last row
    bool beforeFirst_ = true;
};
