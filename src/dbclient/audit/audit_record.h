// Audit records: the default record that describes this process to the database servers
// ("pid{...}pname{...}info{...}" and a NUL) and the "appinfo{...}" records built from an
// application's data. Inside the braces a backslash or brace is preceded by a backslash and a
// NUL byte becomes a backslash and the digit 0.
//
// Threads: idb__collect_audit_data fills a process-wide area; one thread uses the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t IDB_AUDIT_RECORD_MAX = 1024;
inline constexpr std::size_t IDB_AUDIT_CMDLINE_MAX = 500;
inline constexpr std::size_t IDB_AUDIT_APPINFO_MAX = 512;

struct IdbAuditRecord {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Writes the escaped form of data into out while at least 3 bytes of room are left, so every
// character fits escaped. Returns the bytes written; *consumed (when given) gets the input used.
std::size_t idb__audit_escape(std::string_view data, char* out, std::size_t room,
                              std::size_t* consumed = nullptr);

// Builds the default record from its parts into out (IDB_AUDIT_RECORD_MAX bytes). Only the first
// 500 characters of cmdline are used; an empty cmdline or info leaves its part out. Returns the
// length including the terminating NUL.
std::size_t idb__build_audit_record(long pid, std::string_view cmdline, std::string_view info, char* out);

// Builds "appinfo{" escaped data "}" into out (IDB_AUDIT_RECORD_MAX bytes); returns its length
// (no terminator counted). *whole (when given) tells whether all of data fitted escaped.
std::size_t idb__build_appinfo_record(std::string_view data, char* out, bool* whole = nullptr);

// Builds the default record of this process (process id, command line with its arguments joined
// by blanks, ZV_AUDIT_INFO) into a process-wide area and returns it in *record. Returns 0, or -1
// when nothing could be written (the record is then empty).
int idb__collect_audit_data(IdbAuditRecord* record);
