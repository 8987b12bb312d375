// The header-comment checker (see header_comments.h).
#include "header_comments.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tree_files.h"

namespace fs = std::filesystem;

namespace layout {

namespace {

// The match is exact and case-sensitive, so a file ending in ".hh" or ".H" is passed over.
bool is_header(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp";
}

// Because '\r' counts as blank, an empty line of a CRLF file trims to "" just as in an LF file.
// Trailing blanks stay.
std::string trim_left(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first);
}

} // namespace

std::string leading_comment(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    bool started = false;
    bool in_block = false;
    for (std::string line; std::getline(in, line);) {
        std::string s = trim_left(line);
        if (!started && !in_block && s.rfind("/*", 0) == 0) {
            in_block = true;
            s.erase(0, 2);
        }
        if (in_block) {
            const auto end = s.find("*/");
            std::string inner = trim_left(s.substr(0, end));
            if (inner.rfind('*', 0) == 0)
                inner.erase(0, 1); // "/**" and the '*' that starts each line of a block
            out += inner + "\n";
            if (end != std::string::npos)
                return out;
        } else if (s.rfind("//", 0) == 0) {
            out += s.substr(2) + "\n";
            started = true;
        } else if (started || !s.empty()) {
            break;
        }
    }
    return out;
}

std::string header_comment_fault(const std::string& text) {
    const std::string comment = leading_comment(text);
    std::istringstream in(comment);
    std::string first;
    // Skips bare "//" lines. If the text runs out, first is left blank and the next test reports a
    // missing comment.
    while (std::getline(in, first) && trim_left(first).empty())
        ;
    first = trim_left(first);
    if (first.empty())
        return "opens with no comment that says what it is for and its thread rule";
    // Only the first non-blank line is tested, so a purpose written below the thread rule is still
    // a fault.
    if (first.rfind("Threads:", 0) == 0)
        return "its leading comment gives the thread rule but not what the header is for";
    if (comment.find("Threads:") == std::string::npos)
        return "its leading comment has no \"Threads:\" line";
    return "";
}

std::vector<Violation> headers_without_threads(const std::string& root) {
    std::vector<Violation> out;
    for (const char* top : {"src", "tools"}) {
        for_each_file(root, top, is_header, [&](const fs::path& path) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            const std::string fault = header_comment_fault(text.str());
            if (!fault.empty())
                out.push_back(Violation{path.lexically_relative(root).generic_string(), 0, "", fault});
        });
    }
    std::sort(out.begin(), out.end(), [](const Violation& a, const Violation& b) { return a.file < b.file; });
    return out;
}

} // namespace layout
