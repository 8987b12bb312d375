#include "engine/parser/case_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/util/qstatus.h"

namespace parser_test {

namespace {

struct StatusName {
    const char* name;
    int code;
};

const StatusName kStatusNames[] = {
    {"Q_INVSTMT", Q_INVSTMT},   {"Q_INVFLD", Q_INVFLD},     {"Q_FLDEXPR", Q_FLDEXPR}, {"Q_FILERR", Q_FILERR},
    {"Q_NOMEMORY", Q_NOMEMORY}, {"Q_INVREL", Q_INVREL},     {"Q_INVEXPR", Q_INVEXPR}, {"Q_INVVAL", Q_INVVAL},
    {"Q_SORRY", Q_SORRY},       {"Q_READONLY", Q_READONLY}, {"Q_FAILED", Q_FAILED},
};

// "statement ok" or "statement error STATUS TEXT" into c.
bool parse_header(const std::string& line, SqlCase& c) {
    if (line == "statement ok") {
        c.ok = true;
        return true;
    }
    const std::string prefix = "statement error ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string rest = line.substr(prefix.size());
    size_t blank = rest.find(' ');
    std::string name = rest.substr(0, blank);
    c.info = blank == std::string::npos ? "" : rest.substr(blank + 1);
    c.ok = false;
    for (const StatusName& s : kStatusNames)
        if (name == s.name) {
            c.status = s.code;
            return true;
        }
    return false;
}

void read_file(const std::filesystem::path& path, std::vector<SqlCase>& out) {
    std::ifstream in(path);
    std::string line;
    int number = 0;
    SqlCase* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (open == nullptr) {
            if (line.empty() || line[0] == '#')
                continue;
            SqlCase c;
            c.file = path.filename().string();
            c.line = number;
            if (!parse_header(line, c)) {
                c.ok = false;
                c.status = -1;
                c.info = "malformed header: " + line;
            }
            out.push_back(c);
            open = &out.back();
        } else if (line.empty()) {
            open = nullptr;
        } else {
            if (!open->text.empty())
                open->text += '\n';
            open->text += line;
        }
    }
}

} // namespace

std::vector<SqlCase> read_sql_cases(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".test")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<SqlCase> cases;
    for (const auto& f : files)
        read_file(f, cases);
    return cases;
}

} // namespace parser_test
