// The engine's function interface for its host program (the ODBC server's client handler): the
// records that cross it (host_records.h, included here), the engine-wide settings, databases, statements by
// handle, the catalog and transactions.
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

#include "engine/mgmt/host_records.h"
#include "engine/util/panic.h"
#include "engine/util/value_codes.h"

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
// String escape character of the scanner (0: none); initially backslash.
int vrex_set_escape_char(int escape);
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
// 0 off (the first data change leaves an outer level open), non-zero on. 0, or -1 with q_status
// Q_NOTRANS for off when the open databases offer no transactions (the mode unchanged).
int vrex_tx_autocommit(int mode);
// 1 when some open database offers transactions, 0 when none does or no database is open.
int vrex_tx_capable();
// Commits or rolls back the current level on every open database; nothing without a
// transaction. Returns 0 (a failing database stops the process).
int vrex_tx_commit();
int vrex_tx_rollback();
