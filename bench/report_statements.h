// Long report statements for the scanner and parser benchmarks: an IN list and a select list of
// titled columns.
//
// Threads: any (pure functions).
#pragma once

#include <string>

// About 2 tokens per list element.
inline std::string report_in_list(int elements) {
    std::string text = "SELECT a FROM t WHERE a IN (0";
    for (int i = 1; i < elements; ++i) {
        text += ',';
        text += std::to_string(i);
    }
    return text + ");";
}

// About 3 tokens per column (name, title, comma) plus the AS the scanner inserts.
inline std::string report_titled_list(int columns) {
    std::string text = "SELECT c0 'T0'";
    for (int i = 1; i < columns; ++i) {
        std::string n = std::to_string(i);
        text += ", c";
        text += n;
        text += " 'T";
        text += n;
        text += '\'';
    }
    return text + " FROM t ORDER BY c1;";
}
