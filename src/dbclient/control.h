// Start-up and control of the database client library: the initialisation that every public
// entry performs first (environment read once, trace output, client state), idb_ctl over the
// process-wide settings, the version text and the capability questions.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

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

// Initialises on the first call (environment, trace, banner); every call makes sure the client
// state exists. 0, or -1 when a copy of an environment value or the client state cannot be made.
int idb__init();

// Public form of idb__init; its four arguments are ignored.
int idb_init(const char* a1, const char* a2, const char* a3, const char* a4);

// Control command on the settings; arg is unsigned (-1 passes as all bits set). The result of
// the command, or -1 for a bad command or argument (nothing changed) or a failed start-up.
int idb_ctl(int cmd, uint32_t arg);

// "B.08.40.00".
const char* idb_version();

// 1 when the server of the open database dbid announced the capability with this number, 0
// when not, -1 for an unknown dbid or number.
int idb_capabilities(uint32_t dbid, int number);

struct idb_server;

// Compressed sequential scans are never asked for: always 0.
int idb__scan_compress_flag(const idb_server* server);

// The capability bit of a capability number (1..13), or 0 for an unknown number.
uint32_t idb__capability_bit(int number);
