// The engine's function interface for its host program (the ODBC server's client handler): the
// records that cross it, the engine-wide settings, databases, statements by handle, the catalog
// and transactions.
//
// Conventions: a function that reaches the engine writes its trace line (class K, level 2),
// clears q_status and q_info, and returns 0 or -1 (a counting function its count) with q_status
// and q_info describing a failure. The setters never touch q_status. Table and column numbers of
// the catalog count from 1, result column numbers from 0. Text pointers in the records point into
// engine storage and stay valid until the next call that can change that storage.
//
// Threads: one engine per process, used by one thread at a time.
#pragma once

#include <cstddef>

#include "engine/util/panic.h"
#include "engine/util/value_codes.h"

// One parameter value sent by the client.
struct ParamDesc {
    int number = 0; // 1-based '?' placeholder it is for
    int null = 0;   // non-zero: the value is NULL
    int type = 0;   // engine value type code
    const void* data = nullptr;
    int size = 0; // bytes at data
};

// The parameter values of one execution; need not be in placeholder order (a placeholder takes
// the first entry with its number).
struct ParamList {
    int count = 0;
    ParamDesc* params = nullptr;
};

// One result column of a statement.
struct ResultColumnDesc {
    const char* owner = nullptr; // set only for a query over exactly one table
    const char* table = nullptr;
    const char* name = nullptr;
    int type = 0;      // engine value type code
    int length = 0;    // storage length, minus one for strings
    int precision = 0; // display width
    int scale = 0;
    void* reserved = nullptr;
    int updatable = 0;
    int nullable = 1;
};

// One column of a table or view (an array item gives one column per element).
struct ColumnInfo {
    const char* name = nullptr;
    int type = 0;    // engine value type code
    int length = 0;  // storage length (a string's display width + 1)
    int display = 0; // display width
    int scale = 0;
    const char* remarks = nullptr;
    int nullable = 1;
};

inline constexpr int VREX_TABLE = 1;
inline constexpr int VREX_VIEW = 2;

// One table or view.
struct TableInfo {
    int kind = 0;                // VREX_TABLE or VREX_VIEW
    const char* owner = nullptr; // a table's database name; a view's owner
    const char* name = nullptr;
    const char* remarks = nullptr;
    int cardinality = -1; // -1 when unknown (always for a view)
};

// One index entry of a table.
struct IndexInfo {
    int kind = 0;       // 1 the record-number entry, 2 a key or index
    int non_unique = 0; // 0 the record-number entry or a master key, 1 an additional index
    const char* index_name = nullptr;
    int ordinal = 1;
    int part_count = 1;
    const char* column_name = nullptr;
    int type = 0; // engine value type code
    int precision = 0;
    int scale = 0;
    int length = 0;
};

// One path from a master table to a detail table.
struct ForeignKeyInfo {
    const char* database = nullptr; // the database's alias, else its name
    const char* master_table = nullptr;
    const char* master_column = nullptr;
    const char* detail_table = nullptr;
    const char* detail_column = nullptr;
};

// Connection-option bits of conn_flags (the engine keeps them; the server reads them).
inline constexpr int CONN_ODBC3_DATE_TIME = 1; // date and time columns with the ODBC 3 type codes
inline constexpr int CONN_ODBC3_SCHEMA = 2;    // catalog result sets with the ODBC 3 column names
inline constexpr int CONN_STAT_IDX_PRI = 4;    // statistics request filters
inline constexpr int CONN_STAT_IDX_SEC = 8;
extern int conn_flags;

// Full-text options from the server's configuration key of the same name; bit 0: a LIKE
// condition is never served through a full-text field. The server assigns it before it opens a
// database.
extern int FTSOptions;

// --- Life cycle and settings (never touch q_status) ---

// Installs the allocation-failure handler, clears the panic callback, resets the message
// catalogue, traces "vrex_init()", sets the record-number column name to "ROWID" and makes
// "IMAGE6" databases open through the IMAGE binding. Returns 0.
int vrex_init();
// Traces "vrex_exit()"; frees the temporary directory, array separator, record-number column name,
// default qualifier and every audit item. Databases and statements are left to vrex_close_db.
int vrex_exit();
// Installs the callback that a panic calls before the process stops (null removes it); traces
// "vrex_hdlr(0x...)" under 'K' level 2 with the callback's address. Returns 0.
int vrex_hdlr(PanicHandler handler);
// Directory of temporary sort files; null: the system default.
int vrex_set_tmpdir(const char* dir);
// Text between an array item's name and its element number; stored upper-cased, null means "__".
int vrex_set_arraysep(const char* sep);
// Name of the record-number column, stored upper-cased; null restores "ROWID".
int vrex_set_rowid_name(const char* name);
// The catalog qualifier of every table; null or empty clears it. Characters other than '_',
// ASCII letters and digits (and a leading digit) are stored as '_'.
int vrex_set_default_qual(const char* qual);
const char* vrex_get_default_qual();
// Stores a value that nothing in the engine reads.
int vrex_set_sign_ambiguity_workaround(int value);
// Identifier quote character of the scanner; 0 restores '|'.
int vrex_set_quote_char(char quote);
// The client's version text, compared with the minimum versions of the connection options.
int vrex_set_client_version(const char* version);
// The client's option list, applied by (and after) the next vrex_conn_options.
int vrex_set_conn_options(const char* options);
// Applies a comma-separated option list, then the stored client list, which thus wins.
int vrex_conn_options(const char* options);
// Appends an audit item; a failed allocation is traced and the item left out.
int vrex_set_audit(const char* name, const char* value, int order_key);
// The audit text: every item with a non-empty name and value, by ascending order key (ties in
// insertion order), each as prefix + name{escaped value}; in a malloc block that the caller
// frees. Null when no item takes part or an order key is negative.
char* vrex_get_audit(const char* prefix);
int vrex_clear_audit();

// --- Databases ---

// Opens a database of type "IMAGE6" and appends it to the open databases; rw_mode 0 read-only,
// 1 full access, any other value limited write access. The password is never traced.
int vrex_open_db(const char* db_type, const char* db_path, int rw_mode, int lock_mode, const char* login,
                 const char* password, const char* alias);
// Deletes every statement, rolls back open transaction levels, deletes the views and the
// databases and drops the FIELD definitions. Returns 0.
int vrex_close_db();

// --- Statements ---

// Parses text into a new statement: *hdl its handle and *num_params its '?' count; q_status is
// the statement's kind (0 for a query, -100 otherwise). On failure *hdl is -1, *num_params is left
// alone and the result is -1. The text is dumped to the trace at K level 2.
int vrex_prepare(const char* text, int* hdl, int* num_params);
// Parses and runs text at once with the parameter values (null: none); *hdl the new statement's
// handle, q_status its kind. A statement that fails to run is deleted: *hdl -1, result -1.
int vrex_exec_direct(const char* text, ParamList* params, int* hdl);
// Runs every ';'-ended statement of a repository file; 0, or -1 with Q_FILERR (the first failure
// ends the file; the detail stays in q_info; statements run before it stay in effect).
int vrex_repository(const char* file_name);
// Runs the statement with the parameter values; 0, or -1 with q_status the failure's code.
int vrex_execute(int hdl, ParamList* params);
// Number of result columns (0 without a result set), -1 for an unknown handle.
int vrex_num_result_columns(int hdl);
int vrex_result_column(int hdl, int idx, ResultColumnDesc* desc);
// 0 when the next row is current; -1 with Q_NOTFOUND at the end and for a statement without rows.
int vrex_fetch(int hdl);
int vrex_get_result(int hdl, int idx, ResultValue* value);
// Row count of a query when known, rows changed by the last DELETE/UPDATE/INSERT, else -1.
int vrex_num_rows(int hdl);
// Releases the result; the statement stays prepared.
int vrex_close_stmt(int hdl);
// Deletes the statement; its handle becomes unknown.
int vrex_drop_stmt(int hdl);

// --- Catalog (numbers from 1; views after the tables of all databases) ---

// One past the last table or view: -1 with Q_NOTFOUND; below 1 or further out: Q_INVVAL.
int vrex_tables(int tidx, TableInfo* info);
// One column per array element. One past the last column: -1 with Q_NOTFOUND; below 1 or further
// out: Q_INVVAL. An element's name stays valid until the next call.
int vrex_columns(int tidx, int fidx, ColumnInfo* info);
// Past the last index: -1 with q_status 0; any index of a view: -1 with Q_NOTFOUND.
int vrex_index(int tidx, int iidx, IndexInfo* info);
// Past the last path or any path of a detail table: -1 with Q_NOTFOUND; below 1: Q_INVVAL; any
// path of a view: -1 with q_status 0.
int vrex_fkeys(int tidx, int idx, ForeignKeyInfo* info);

// --- Transactions (one level across all open databases) ---

// The current transaction level (0 none).
int vrex_tx_active();
// 0 off (the first data change leaves an outer level open), non-zero on. Returns 0.
int vrex_tx_autocommit(int mode);
// Commits or rolls back the current level on every open database; nothing without a
// transaction. Returns 0 (a failing database stops the process).
int vrex_tx_commit();
int vrex_tx_rollback();
