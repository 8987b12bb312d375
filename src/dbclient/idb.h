// The public face of the database client library: the intrinsics, types and settings that other
// subsystems (the SQL engine's IMAGE layer, the example programs, benchmarks) may use. Everything
// else under dbclient/ is internal to the library and is included only by its own files and tests.
//
// Conventions every intrinsic shares, unless its comment says otherwise:
// - status points to the caller's status array of ten signed 32-bit words. status[0] receives the
//   condition (0 success, negative a refusal or failure, positive a positional condition such as
//   end of file, see dbproto/conditions.h); status[5] the intrinsic number and mode; status[9] the
//   sub-code of S_REMOTE and similar failure classes. The return value is 0 (or the dbid for
//   idb_open) on success and -1 (or the condition) otherwise.
// - dbid is the positive number idb_open returned; any other value gives S_BADID (-11).
// - A set, item, index or lock qualifier argument points to at least four readable bytes. It is a
//   number when its first four bytes, read as a native signed 32-bit integer, lie in the range of
//   the kind asked for (sets 1 .. set count; items 1 .. item count; indexes and full-text fields
//   continue the item numbering); otherwise it is a name ending at the first NUL, blank or ';'
//   or after 16 characters, compared upper-cased and blank-padded to 16.
// - Records travel whole: every item of the set in schema order, every element of an array item,
//   numbers in the caller's byte orders (IDBCTL_SET_BYTEORDER, IDBCTL_SET_BYTEORDER_IEEE) and
//   characters in the caller's charset (IDBCTL_SET_CHARSET). A record buffer holds the set's
//   record length.
// - Arguments are checked on the client in a fixed order before anything is sent; a refusal never
//   reaches the server.
// - The scan calls (idb_scan_*) fill no status array: they return 0 or -1 and leave the condition
//   in idb__last_status and the sub-code in idb__last_subcode.
// - There is no receive time-out: a request waits for its reply until it comes or the connection
//   ends, so a server that stopped answering but keeps its connection open blocks the caller.
// - A key read (idb_get mode 7) takes the whole key item as its argument, every element of an
//   array key included.
//
// Threads: one thread uses the library per process; nothing is locked. idb_status_text uses
// constant tables only and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dbproto/conditions.h" // conditions status[0] carries
#include "dbproto/modes.h"      // IDB_OPEN_INFO_ONLY
#include "dbproto/protocol.h"   // IDB_SCAN_HEADER

// ---- intrinsic numbers -------------------------------------------------------------------------
// status[5] carries the number of the intrinsic that filled the array (low 12 bits) and its mode.
inline constexpr int32_t IDB_OPEN_INTRINSIC = 401;
inline constexpr int32_t IDB_INFO_INTRINSIC = 402;
inline constexpr int32_t IDB_CLOSE_INTRINSIC = 403;
inline constexpr int32_t IDB_FIND_INTRINSIC = 404;
inline constexpr int32_t IDB_GET_INTRINSIC = 405;
inline constexpr int32_t IDB_UPDATE_INTRINSIC = 406;
inline constexpr int32_t IDB_PUT_INTRINSIC = 407;
inline constexpr int32_t IDB_DELETE_INTRINSIC = 408;
inline constexpr int32_t IDB_LOCK_INTRINSIC = 409;
inline constexpr int32_t IDB_UNLOCK_INTRINSIC = 410;
inline constexpr int32_t IDB_CREATE_INTRINSIC = 411;
inline constexpr int32_t IDB_ERASE_INTRINSIC = 412;
inline constexpr int32_t IDB_PURGE_INTRINSIC = 413;
inline constexpr int32_t IDB_LOGON_INTRINSIC = 420;
inline constexpr int32_t IDB_BEGIN_INTRINSIC = 421;
inline constexpr int32_t IDB_ROLLBACK_INTRINSIC = 422;
inline constexpr int32_t IDB_COMMIT_INTRINSIC = 423;
inline constexpr int32_t IDB_AUDIT_INTRINSIC = 425;
inline constexpr int32_t IDB_FTCFIND_INTRINSIC = 450;
inline constexpr int32_t IDB_FTCGET_INTRINSIC = 451;
inline constexpr int32_t IDB_FTCGETW_INTRINSIC = 452;

// ---- start-up and settings ---------------------------------------------------------------------

// Byte orders of the caller's numbers.
inline constexpr int32_t IDB_LITTLE_ENDIAN = 1234;
inline constexpr int32_t IDB_BIG_ENDIAN = 4321;

// idb_ctl commands.
inline constexpr int IDBCTL_SET_CHARSET_DEFAULT = 1;
inline constexpr int IDBCTL_SET_CHARSET = 2;
inline constexpr int IDBCTL_GET_CHARSET = 3;
inline constexpr int IDBCTL_SET_SERVER_CHARSET = 5;
inline constexpr int IDBCTL_GET_SERVER_CHARSET = 6;
inline constexpr int IDBCTL_GET_API_COMPAT = 7;
inline constexpr int IDBCTL_SET_API_COMPAT = 8;
inline constexpr int IDBCTL_SET_BYTEORDER = 10;
inline constexpr int IDBCTL_GET_BYTEORDER = 11;
inline constexpr int IDBCTL_SET_BYTEORDER_IEEE = 12;
inline constexpr int IDBCTL_GET_BYTEORDER_IEEE = 13;
// A time-out in milliseconds (0: none, the default) of each new connection's connect and of each
// reply a server owes: a server that stays silent past it fails the call (S_REMOTE) and its
// connection is dead. A caller that must not hang on a server it does not trust (a login naming
// any host) sets it for that time.
inline constexpr int IDBCTL_SET_TIMEOUT = 20;
inline constexpr int IDBCTL_GET_TIMEOUT = 21;

// Initialises the library (environment read once, trace output, client state); every intrinsic
// does this itself. The four arguments are ignored (may be null). 0 or -1.
int idb_init(const char* a1, const char* a2, const char* a3, const char* a4);
// Control command on the settings; arg is unsigned (-1 passes as all bits set). The result of
// the command, or -1 for a bad command or argument (nothing changed) or a failed start-up.
int idb_ctl(int cmd, uint32_t arg);
// "B.08.40.00".
const char* idb_version();
// Password key 1 of the encrypted password form "$b1|...": the ZV_DBKEYFILE setting, else the
// built-in default, into out (32 bytes; the caller wipes it after use). 0, or -1 when a named key
// file cannot be used (out wiped): traced under letter P, or with why (why_size bytes) not traced
// but said there, the file named, for a caller that reports it itself.
inline constexpr int IDB_PASSWORD_KEY_SIZE = 32;
int idb_password_key(unsigned char out[IDB_PASSWORD_KEY_SIZE], char* why = nullptr, int why_size = 0);
// Where password key 1 comes from, for a server that must say why its passwords cannot be read:
// IDB_KEY_FROM_FILE the file ZV_DBKEYFILE names (readable, holding a key), IDB_KEY_BUILT_IN the
// built-in default (the variable is not set), IDB_KEY_UNUSABLE the named file cannot be read or
// holds no key: nothing is traced, why (why_size bytes, when given) says what is wrong with it.
inline constexpr int IDB_KEY_FROM_FILE = 1;
inline constexpr int IDB_KEY_BUILT_IN = 0;
inline constexpr int IDB_KEY_UNUSABLE = -1;
int idb_password_key_origin(char* why = nullptr, int why_size = 0);
// A process that holds a checked copy of the key file (a server's client handler) has it read
// there: open_path is opened in the place of the file ZV_DBKEYFILE names, which messages still
// name (null: the file itself again). Set before other threads read the key.
void idb_set_password_key_copy(const char* open_path);
// 1 when the server of the open database dbid announced the capability with this number (1..13),
// 0 when not, -1 for an unknown dbid or number.
int idb_capabilities(uint32_t dbid, int number);

// Replaces the credentials (user and password may be null: the environment's ZV_DBUSER and
// ZV_DBPASSWORD, then the "file:" forms) and marks every connection for re-logon, so the next
// database open on each logs on again. 0, or -1 when initialisation or the credentials fail (the
// previous credentials stay).
int idb_logon(const char* user, const char* password);
// How idb_logon (and the start-up choice) takes a user and password: resolved (the default: the
// environment's values for empty ones, the "file:" forms, the encrypted form read from a file) or
// as written, for credentials a remote peer sent, which must never name a file of this host. Sets
// the form (another value: none is set) and returns the one in force before.
inline constexpr int IDB_CREDENTIALS_RESOLVED = 0;
inline constexpr int IDB_CREDENTIALS_AS_WRITTEN = 1;
int idb_credential_form(int form);

// ---- databases ----------------------------------------------------------------------------------

// Opens base ("[server/]name", NUL-terminated, non-empty) in mode 1, 3, 4 (writing), 8, 9 (read
// only) or 13 (information and scans only); password may be null. The dbid (positive) or -1 with
// the condition in status.
int idb_open(const char* base, const char* password, int mode, int32_t* status);
// Closes the database (mode 1; set ignored), one set (mode 3; set a set argument) or passes mode 4
// to the server. 0 or -1.
int idb_close(uint32_t dbid, const void* set, int mode, int32_t* status);

// DBINFO: answers about the open database written into buffer as signed 32-bit integers in the
// caller's byte order and 16-byte blank-padded names. qualifier is a set, item or index argument
// as the mode asks (unused by some modes). The buffer's length is not checked: it must hold the
// answer. Conditions: -11, -21 unknown qualifier or no access, -31 unknown mode.
int idb_info(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer);

// ---- records ------------------------------------------------------------------------------------

// Reads one record of set into buffer. argument: a u32 record number in modes 4, 12, 13, 22, 23;
// the key value (the key item's length) in mode 7; unused otherwise. Modes 28 and 29 read a
// full-text word into a 32-byte buffer instead. list is a NUL-terminated item list ("@": the
// whole record).
int idb_get(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, void* buffer,
            const void* argument);
// Adds the record in buffer (mode 1), or under the record number in its first four bytes with
// the record following (mode 3).
int idb_put(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, const void* buffer);
// Replaces the current record of the set (modes 1 and 2).
int idb_update(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list,
               const void* buffer);
// Deletes the current record of the set (mode 1).
int idb_delete(uint32_t dbid, const void* set, int mode, int32_t* status);
// Next word of the full-text word list (modes 1 and 2), at most size bytes, no terminator.
int idb_ftcgetw(uint32_t dbid, int mode, int32_t* status, void* buffer, int32_t size);

// ---- locks --------------------------------------------------------------------------------------

// Whole database (modes 1, 2, 11, 12; argument unused), one set (modes 3, 4, 13, 14; argument a
// set argument) or a descriptor list (modes 5, 6, 15, 16): i32 total length of the descriptors
// that follow, then per descriptor i32 length L (0 ends the list), a 16-byte set field, from
// L = 36 a 16-byte item field, from L = 38 a 2-byte relational operator and the value; integers
// in the caller's byte order. Conditions: -11, -31 (also for a database opened in mode 13), -21,
// -122 to -128 a bad descriptor list.
int idb_lock(uint32_t dbid, const void* argument, int mode, int32_t* status);
int idb_unlock(uint32_t dbid, const void* argument, int mode, int32_t* status);

// ---- transactions -------------------------------------------------------------------------------

// Transaction conditions.
inline constexpr int32_t IDB_TX_NESTING = 32;     // more than 20 levels
inline constexpr int32_t IDB_TX_NONE = 33;        // no transaction active
inline constexpr int32_t IDB_TX_OUT_OF_SYNC = 34; // the server's level differs

// Mode 1 opens a new level (comment a NUL-terminated text or null). 0, the server's condition, or
// -1 (condition in status[0]).
int idb_begin(const char* comment, int mode, int32_t* status);
// Mode 1 commits the innermost level, mode 2 every level.
int idb_commit(int mode, int32_t* status);
// Mode 1 the innermost level (id 0), mode 2 the level with this id and every level inside it,
// mode 3 every level (id 0).
int idb_rollback(uint32_t id, int mode, int32_t* status);

// ---- audit --------------------------------------------------------------------------------------

// Submits an audit record. Mode 0 sends data as they are (1 to 1024 bytes); modes 1 and 2 send
// "appinfo{" escaped data "}" (1 to 512 bytes of data); modes 0 and 1 replace the audit list,
// mode 2 appends to it. Returns 0, or -1 with the condition in status[0] (-31 bad mode, -21 bad
// length or data, S_REMOTE after a failed start-up or exchange).
int idb_audit(int mode, int32_t* status, int length, const void* data);

// Writes the escaped form of data into out (a backslash, '{' and '}' each preceded by a backslash,
// a NUL byte as a backslash and the digit 0) while at least 3 bytes of room are left. Returns the
// bytes written; *consumed (when not null) gets the input used. The SQL engine renders its audit
// items with it.
std::size_t idb__audit_escape(std::string_view data, char* out, std::size_t room, std::size_t* consumed);

// ---- record scans -------------------------------------------------------------------------------
// A scan context lives on the server for one set and one selection of its fields. Result area
// (caller's memory of data_size bytes, at least 16, every word in host order): 0 next position
// (sequential scans: the record number to continue from, 0 at the end), 4 result count n, 8 data
// size of the entries, 12 (IDB_SCAN_HEADER) the n entries: u32 record number, then - when the
// number is not 0 - the selected elements in record order. Before idb_scan_seq the caller stores
// the start record number in word 0; before idb_scan_rec the record numbers (signed 32-bit) at
// the start of the area.

struct idb_scan_ctx;

// Relational operators of idb_scan_key.
inline constexpr int IDB_RELOP_FIRST = 0;
inline constexpr int IDB_RELOP_LT = 1;
inline constexpr int IDB_RELOP_LE = 2;
inline constexpr int IDB_RELOP_EQ = 3;
inline constexpr int IDB_RELOP_GE = 4;
inline constexpr int IDB_RELOP_GT = 5;
inline constexpr int IDB_RELOP_LIKE = 6;

// A full-text query as idb_scan_fts reads it: signed 32-bit field number, signed 32-bit text
// length, then the text bytes.
struct idb_fts_query_head {
    int32_t fldno;
    int32_t len;
};

// setno 1-based; bitmap (fld_cnt + 7) / 8 bytes, bit i selecting element fld_offs + i. The
// context, or null with the condition in idb__last_status.
idb_scan_ctx* idb_scan_new_context(uint32_t dbid, int mode, int setno, int fld_offs, int fld_cnt,
                                   const void* bitmap);
// Bytes of one record's selected elements in a result entry (after its record number).
uint32_t idb_scan_record_size(const idb_scan_ctx* scan);
// Deletes the context on the server and frees it: 0. When the database or its connection is gone
// the context is freed as well and 0 returned, with the failure in the last status (-11 or
// S_REMOTE). -1 only when the server refuses: the context is kept and may be deleted again.
int idb_scan_del_context(idb_scan_ctx* scan);
int idb_scan_seq(idb_scan_ctx* scan, uint32_t data_size, void* area);
int idb_scan_next(idb_scan_ctx* scan, uint32_t data_size, void* area);
// key: key_size bytes of the item's value (numbers in the caller's byte order).
int idb_scan_key(idb_scan_ctx* scan, int mode, int relop, int itemno, uint32_t key_size, const void* key,
                 uint32_t data_size, void* area);
int idb_scan_chain(idb_scan_ctx* scan, int mode, int32_t mrecno, int ditemno, uint32_t key_size,
                   const void* key, uint32_t data_size, void* area);
// queries: q_cnt pointers, each to an idb_fts_query_head followed by its text.
int idb_scan_fts(idb_scan_ctx* scan, int mode, int q_cnt, const void* const* queries, uint32_t data_size,
                 void* area);
// scans: ctx_cnt contexts (at most 64) of one database; recno_cnt record numbers in the area.
int idb_scan_rec(int ctx_cnt, idb_scan_ctx* const* scans, int recno_cnt, uint32_t data_size, void* area);

// The condition and sub-code of the last failure recorded by the library (the scan calls' status).
extern int32_t idb__last_status;
extern int32_t idb__last_subcode;
// The database server's own message with the last scan request it refused, whose condition and
// sub-code those two hold; "" when the last scan failure was the library's own (a refused
// argument, a broken connection, an undecodable reply). At most IDB_STATUS_TEXT_AREA - 1 bytes.
const char* idb_scan_refusal_text();

// ---- status texts -------------------------------------------------------------------------------

// Longest message plus its terminating NUL: the area idb_status_text writes into.
inline constexpr std::size_t IDB_STATUS_TEXT_AREA = 256;

// Writes the one-line message for a status array (the intrinsic and mode from status[5], the
// failure class, its text and the condition in brackets) into buffer (IDB_STATUS_TEXT_AREA bytes),
// stores its length in *length and returns 0. Never fails: unknown codes give "Unknown status
// code".
int idb_status_text(const int32_t* status, char* buffer, int32_t* length);
