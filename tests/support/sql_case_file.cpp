// Reader of the SQL case files (see sql_case_file.h).
#include "support/sql_case_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine/util/qstatus.h"

namespace vrex_test {

namespace {

// Turns a case file into a list of SqlRecord, one line at a time. Outside a record,
// read_sql_file() gives a header line to parse_header(); inside one, BodyPart tells whether a line
// is statement text, a params line or an expected row, and a blank line or the end of the file
// lets finish() check the whole. Mistakes in the file are not thrown: they go into the record's
// error field, where the first one found is kept. Callers should therefore look at error before
// using a record.
const char* const kDirectives[] = {"database", "server", "generate", "set"};

bool is_directive(const std::string& word) {
    for (const char* d : kDirectives)
        if (word == d)
            return true;
    return false;
}

bool parse_long(const std::string& text, long* out) {
    if (text.empty())
        return false;
    // strtol stops at the first character it cannot use, so "12" ends at the terminator and
    // passes, while "12x" ends at the x and fails.
    char* end = nullptr;
    *out = std::strtol(text.c_str(), &end, 10);
    return *end == '\0';
}

// Fills the kind and its fields from the header line; false when it is not a record header.
bool parse_header(const std::string& line, SqlRecord& r) {
    r.words = split_words(line);
    const std::vector<std::string>& w = r.words;
    if (w.empty())
        return false;
    if (is_directive(w[0])) {
        r.kind = SqlRecordKind::Directive;
        return true;
    }
    if (w[0] == "statement" && w.size() == 2 && w[1] == "ok") {
        r.kind = SqlRecordKind::StatementOk;
        return true;
    }
    if (w[0] == "statement" && w.size() == 3 && w[1] == "count") {
        r.kind = SqlRecordKind::StatementCount;
        r.has_count = true;
        return parse_long(w[2], &r.count);
    }
    const std::string error_prefix = "statement error ";
    // The raw line is cut here rather than the words, so that the info text keeps its own spacing.
    // "statement error Q_X/12345 bad name" splits into status "Q_X", sqlstate "12345" and info
    // "bad name".
    if (line.compare(0, error_prefix.size(), error_prefix) == 0) {
        std::string rest = line.substr(error_prefix.size());
        size_t blank = rest.find(' ');
        r.kind = SqlRecordKind::StatementError;
        // "Q_NAME/SQLSTATE": the status with the SQLSTATE the server maps it to.
        std::string status = rest.substr(0, blank);
        if (size_t slash = status.find('/'); slash != std::string::npos) {
            r.sqlstate = status.substr(slash + 1);
            status.resize(slash);
            if (r.sqlstate.size() != 5)
                return false;
        }
        r.status = sql_status_code(status);
        r.info = blank == std::string::npos ? "" : rest.substr(blank + 1);
        return r.status != -1;
    }
    if (w[0] == "describe" && w.size() == 1) {
        r.kind = SqlRecordKind::Describe;
        return true;
    }
    if (w[0] == "query" && w.size() >= 2) {
        r.kind = SqlRecordKind::Query;
        r.types = w[1];
        // The options may come in any order. "count" also takes the word after it, hence the extra
        // step of i; "nosort" is accepted and sets nothing, and an unknown word makes the header
        // malformed.
        for (size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "rowsort") {
                r.rowsort = true;
            } else if (w[i] == "titles") {
                r.titles = true;
            } else if (w[i] == "count" && i + 1 < w.size() && parse_long(w[i + 1], &r.count)) {
                r.has_count = true;
                ++i;
            } else if (w[i] != "nosort") {
                return false;
            }
        }
        return true;
    }
    return false;
}

// A "params TYPES VALUES" line into a new run of r.
void add_params(const std::string& line, int number, SqlRecord& r) {
    SqlRun run;
    run.line = number;
    run.has_params = true;
    std::string rest = line.substr(std::string("params").size());
    size_t start = rest.find_first_not_of(' ');
    // For "params is 5|abc" rest is " is 5|abc": start is 1 and blank 3, so the types are "is" and
    // the values "5" and "abc". A bare "params" gives a run with neither.
    if (start != std::string::npos) {
        size_t blank = rest.find(' ', start);
        run.param_types = rest.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (blank != std::string::npos)
            run.params = split_values(rest.substr(blank + 1));
    }
    if (run.param_types.size() != run.params.size() && r.error.empty())
        r.error = "line " + std::to_string(number) + ": " + std::to_string(run.param_types.size()) +
                  " types for " + std::to_string(run.params.size()) + " values";
    r.runs.push_back(run);
}

// Where the body of an open record is.
enum class BodyPart { Text, Params, Rows };

// Checks what a record needs once its body is complete.
void finish(SqlRecord& r) {
    if (r.kind == SqlRecordKind::Directive)
        return;
    if (r.text.empty() && r.error.empty())
        r.error = "no statement text";
    // A statement without params lines still stands for one execution, so it gets one empty run. A
    // query or describe gets its run from "----" or a params line, so having none here also means
    // that marker is missing.
    if (r.runs.empty()) {
        SqlRun run;
        run.line = r.line;
        r.runs.push_back(run);
        if ((r.kind == SqlRecordKind::Query || r.kind == SqlRecordKind::Describe) && r.error.empty())
            r.error = r.words[0] + " without \"----\"";
    }
}

} // namespace

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        size_t start = line.find_first_not_of(" \t", i);
        if (start == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        i = end;
    }
    return words;
}

std::vector<std::string> split_values(const std::string& line) {
    std::vector<std::string> values;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        // Empty values count: "a||b" gives "a", "" and "b", and an empty line gives one empty
        // value.
        values.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return values;
        start = bar + 1;
    }
}

int sql_status_code(const std::string& name) {
    int code = qstatus_code(name.c_str());
    // A lookup result of 0 counts as unknown and becomes -1, which parse_header() tests for.
    return code != 0 ? code : -1;
}

std::string sql_status_name(int code) {
    const char* name = qstatus_name(code);
    return name != nullptr ? name : std::to_string(code);
}

std::vector<SqlRecord> read_sql_file(const std::string& path) {
    std::vector<SqlRecord> out;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::ifstream in(path);
    if (!in) {
        SqlRecord r;
        r.file = name;
        r.error = "cannot read " + path;
        out.push_back(r);
        return out;
    }
    std::string line;
    int number = 0;
    bool open = false;
    BodyPart part = BodyPart::Text;
    // A "skipif ROAD[,ROAD] REASON" line waiting for the record it marks.
    std::vector<std::string> skip_roads;
    std::string skip_reason;
    while (std::getline(in, line)) {
        ++number;
        if (!open) {
            if (line.empty() || line[0] == '#')
                continue;
            SqlRecord r;
            r.file = name;
            r.line = number;
            r.header = line;
            if (line.compare(0, 7, "skipif ") == 0) {
                std::vector<std::string> w = split_words(line);
                std::string roads = w.size() >= 3 ? w[1] : "";
                // "skipif a,b no such type" has the roads "a" and "b"; the reason starts after the
                // blank at index 10, which ends the road list, and keeps its spaces.
                std::replace(roads.begin(), roads.end(), ',', ' ');
                skip_roads = split_words(roads);
                size_t reason = line.find(' ', line.find_first_not_of(' ', 7));
                skip_reason = reason == std::string::npos ? "" : line.substr(reason + 1);
                if (skip_roads.empty() || skip_reason.empty()) {
                    r.error = "skipif needs ROADS and a reason: " + line;
                    out.push_back(r);
                }
                continue;
            }
            if (!parse_header(line, r))
                r.error = "malformed header: " + line;
            r.skip_roads = std::move(skip_roads);
            r.skip_reason = std::move(skip_reason);
            // A moved-from vector or string has an unspecified value; clearing both keeps one
            // record's marks from reaching the next.
            skip_roads.clear();
            skip_reason.clear();
            out.push_back(r);
            // A malformed header's own lines up to the blank line belong to it.
            open = r.kind != SqlRecordKind::Directive || !r.error.empty();
            part = BodyPart::Text;
            continue;
        }
        // No record is added while one is open, so the last one is the open one.
        SqlRecord& r = out.back();
        if (line.empty()) {
            finish(r);
            open = false;
        } else if (!r.error.empty()) {
            continue; // the rest of a malformed record is passed over
        } else if (line == "params" || line.compare(0, 7, "params ") == 0) {
            // Tested before the rows, so a params line after expected rows opens the next
            // execution.
            add_params(line, number, r);
            part = BodyPart::Params;
        } else if (line == "----") {
            if (r.kind != SqlRecordKind::Query && r.kind != SqlRecordKind::Describe) {
                r.error = "line " + std::to_string(number) + ": \"----\" after a statement";
            } else if (part != BodyPart::Params || r.runs.empty()) {
                // A "----" straight after a params line belongs to that line's run; otherwise it
                // opens a run of its own, without parameters.
                SqlRun run;
                run.line = number;
                r.runs.push_back(run);
            }
            part = BodyPart::Rows;
        } else if (part == BodyPart::Rows) {
            r.runs.back().rows.push_back(line);
        } else if (part == BodyPart::Text) {
            if (!r.text.empty())
                r.text += '\n';
            r.text += line;
        } else {
            r.error = "line " + std::to_string(number) + ": text after a params line";
        }
    }
    // The last record may end with the file instead of a blank line.
    if (open)
        finish(out.back());
    return out;
}

} // namespace vrex_test
