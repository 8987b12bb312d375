// Audit records: the default record of the process and the application's "appinfo" records.
#include "dbclient/audit/audit_record.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/gdebug.h"

namespace {

// Builds the text records that describe this process or carry an application's data. Both kinds go
// through put_braced, which writes a word and its braces around text escaped by idb__audit_escape;
// the builders work out the room so that the fixed parts still fit. idb__collect_audit_data
// gathers the process's values into this shared area, and the record it returns points into it, so
// a further call overwrites the earlier text.
char g_default_record[IDB_AUDIT_RECORD_MAX];

// Appends "word{" escaped text "}" at out+pos; the escaped text may use `room` bytes. *consumed
// (when given) gets the characters of text that fitted.
std::size_t put_braced(char* out, std::size_t pos, const char* word, std::string_view text, std::size_t room,
                       std::size_t* consumed = nullptr) {
    std::size_t start = pos;
    pos += std::snprintf(out + pos, IDB_AUDIT_RECORD_MAX - pos, "%s{", word);
    pos += idb__audit_escape(text, out + pos, room, consumed);
    // The closing brace is written without a test, so callers must leave it out of the room they
    // pass.
    out[pos++] = '}';
    return pos - start;
}

// The command line as one text: the arguments joined by blanks.
std::string process_command_line() {
    std::string line;
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (f == nullptr)
        return line;
    int c;
    // Up to 501 characters are read, one more than idb__build_audit_record keeps. Each argument
    // ends in a NUL, so the last one leaves a trailing blank, which is stripped below.
    while (line.size() <= IDB_AUDIT_CMDLINE_MAX && (c = std::fgetc(f)) != EOF)
        line.push_back(c == '\0' ? ' ' : char(c));
    std::fclose(f);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

std::size_t idb__audit_escape(std::string_view data, char* out, std::size_t room, std::size_t* consumed) {
    std::size_t w = 0;
    std::size_t i = 0;
    // The test asks for 3 bytes even before a plain character, so some room may stay unused: with
    // room 4, "abc" yields "ab" and a consumed count of 2.
    for (; i < data.size() && w + 3 <= room; ++i) {
        char c = data[i];
        if (c == '\\' || c == '{' || c == '}') {
            out[w++] = '\\';
            out[w++] = c;
        } else if (c == '\0') {
            out[w++] = '\\';
            out[w++] = '0';
        } else {
            out[w++] = c;
        }
    }
    if (consumed != nullptr)
        *consumed = i;
    return w;
}

std::size_t idb__build_audit_record(long pid, std::string_view cmdline, std::string_view info, char* out) {
    // For process 42, command line "a b" and no info the result is "pid{42}pname{a b}" and a NUL,
    // 18 bytes. The size tests before each part also keep the unsigned room from wrapping below
    // zero.
    int n = std::snprintf(out, IDB_AUDIT_RECORD_MAX, "pid{%ld}", pid);
    std::size_t pos = n > 0 ? static_cast<std::size_t>(n) : 0;
    cmdline = cmdline.substr(0, IDB_AUDIT_CMDLINE_MAX);
    // "pname{", "}" and the terminator take 8 bytes.
    if (!cmdline.empty() && IDB_AUDIT_RECORD_MAX - pos >= 8)
        pos += put_braced(out, pos, "pname", cmdline, IDB_AUDIT_RECORD_MAX - 8 - pos);
    // "info{", "}" and the terminator take 7 bytes.
    if (!info.empty() && IDB_AUDIT_RECORD_MAX - pos >= 7)
        pos += put_braced(out, pos, "info", info, IDB_AUDIT_RECORD_MAX - pos - 7);
    out[pos++] = '\0';
    return pos;
}

std::size_t idb__build_appinfo_record(std::string_view data, char* out, bool* whole) {
    std::size_t consumed = 0;
    // The 9 bytes held back are "appinfo{" and "}"; no terminator is added, so the record must be
    // used with its length.
    const std::size_t n = put_braced(out, 0, "appinfo", data, IDB_AUDIT_RECORD_MAX - 9, &consumed);
    if (whole != nullptr)
        *whole = consumed == data.size();
    return n;
}

int idb__collect_audit_data(IdbAuditRecord* record) {
    const char* info = std::getenv("ZV_AUDIT_INFO");
    std::size_t len = idb__build_audit_record(static_cast<long>(getpid()), process_command_line(),
                                              info != nullptr ? info : "", g_default_record);
    record->data = reinterpret_cast<const uint8_t*>(g_default_record);
    record->length = static_cast<uint32_t>(len);
    if (gdebug_enabled('P', 2)) {
        gdebug_printf('P', 2, "idb__collect_audit_data()");
        if (len > 256)
            gdebug_printf('P', 2, "%.256s ...", g_default_record);
        else
            gdebug_printf('P', 2, "%.*s", static_cast<int>(len), g_default_record);
    }
    return len > 1 ? 0 : -1;
}
