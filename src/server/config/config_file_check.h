// The shape of a whole configuration file, checked before its settings count: every line is
// blank, a comment, a [section] header or a name = value entry of at most Ini::MAX_LINE
// characters, without a NUL byte; a value ends at its line's end or at a comment with a blank
// before it (a ';' or '#' glued to it, or text after its closing quote, could be meant as part of
// it); every entry stands in a section; no section and no key of a section stands twice,
// since only one of the two could count and the file would not say which (keys that add a rule or
// a list entry excepted, and a data source's database keys once per Database line). Each fault is
// logged under letter C with the file and its line (both lines for a repetition); the caller then
// holds the configuration invalid.
//
// Threads: the thread that reads the configuration (one at a time, as the ini reader).
#pragma once

#include <string>

enum class CfgFileKind {
    Main,        // odbc.cfg: [config], [Access], [Encryption]
    DataSources, // one section per data source
    Users,       // one section per user
};

// Walks the open file of handle from its start (its position is left at the end) and returns the
// number of faults found (a read error counts as one).
int cfg_check_file(int handle, const std::string& path, CfgFileKind kind);
