// Reading a form file: its sections, tab expansion, the placeholders found in each line, the
// narrower formats of column fields that would run into the next text, and the statement's line
// width raised to the widest line.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "report/format/fdev_form.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"

namespace rpt {

namespace {

constexpr int kIdentMax = 32;

struct FileClose {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

bool is_digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The next line of fp without its newline; false at the end of the file. A line longer than
// FORM_LINE_MAX characters is read to its end and *too_long set.
bool read_line(std::FILE* fp, std::string& line, bool* too_long) {
    line.clear();
    *too_long = false;
    int c;
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (static_cast<int>(line.size()) < FORM_LINE_MAX)
            line.push_back(static_cast<char>(c));
        else
            *too_long = true;
    }
    // Text after a NUL byte is not part of the line, as for any C text.
    size_t nul = line.find('\0');
    if (nul != std::string::npos)
        line.resize(nul);
    return any;
}

// Tabs expanded to the next multiple of tab_width; a tab that would pass FORM_EXPANDED_MAX
// characters ends the line there.
std::string expand_tabs(const std::string& line, int tab_width) {
    if (tab_width < 1)
        tab_width = 1;
    std::string out;
    for (char c : line) {
        if (c != '\t') {
            out.push_back(c);
            continue;
        }
        size_t to = (out.size() / static_cast<size_t>(tab_width) + 1) * static_cast<size_t>(tab_width);
        if (to > static_cast<size_t>(FORM_EXPANDED_MAX))
            break;
        out.append(to - out.size(), ' ');
    }
    return out;
}

// The number of the digits at text[at..]; their count in *len. Numbers beyond any column or
// argument count stay large instead of overflowing.
int read_number(const std::string& text, size_t at, size_t* len) {
    long long n = 0;
    size_t i = at;
    for (; i < text.size() && is_digit(text[i]); ++i)
        n = std::min(n * 10 + (text[i] - '0'), 1000000000LL);
    *len = i - at;
    return static_cast<int>(n);
}

void blank(std::string& text, size_t at, size_t len) {
    text.replace(at, len, len, ' ');
}

int fail(DbSession& session, int status, int line, const char* first, const char* second) {
    session.Err().SetFailure(status, __FILE__, line);
    session.Err().Add(first);
    if (second != nullptr)
        session.Err().Add(second);
    return -1;
}

} // namespace

void FDev_FORM::SetPath(const char* path) {
    path_ = path != nullptr ? path : "";
}

int FDev_FORM::AddFormLine(DbStmt& stmt, FormSection& section, std::string text, int* widest) {
    DbSession& session = Session();
    text = expand_tabs(text, session.tab_width);
    *widest = std::max(*widest, static_cast<int>(text.size()));
    FormLine line;

    // "$" placeholders, left to right; any other "$" stays.
    for (size_t at = 0; (at = text.find('$', at)) != std::string::npos;) {
        std::string word = text.substr(at + 1, 4);
        if (word == "DATE" || word == "date") {
            line.AddRef(std::make_unique<Ref_DATE>(static_cast<int>(at)));
            blank(text, at, 5);
        } else if (word == "PAGE" || word == "page") {
            line.AddRef(std::make_unique<Ref_PAGE>(static_cast<int>(at)));
            blank(text, at, 5);
        } else if (at + 1 < text.size() && is_digit(text[at + 1])) {
            size_t len = 0;
            int n = read_number(text, at + 1, &len);
            if (n < 1 || n > session.ArgCount())
                return fail(session, 77, __LINE__, "parameter reference out of range", nullptr);
            line.AddRef(std::make_unique<Ref_PARAM>(static_cast<int>(at), n - 1));
            blank(text, at, len + 1);
        }
        ++at;
    }

    // "@" placeholders by column number or name, left to right.
    for (size_t at = 0; (at = text.find('@', at)) != std::string::npos; ++at) {
        size_t len = 0;
        int col_idx = -1;
        if (at + 1 < text.size() && is_digit(text[at + 1])) {
            int n = read_number(text, at + 1, &len);
            if (n < 1 || n > stmt.ColCount())
                return fail(session, 76, __LINE__, "column not found", nullptr);
            col_idx = n - 1;
        } else if (at + 1 < text.size() && is_ident_char(text[at + 1])) {
            while (len < kIdentMax && at + 1 + len < text.size() && is_ident_char(text[at + 1 + len]))
                ++len;
            std::string ident = text.substr(at + 1, len);
            if (stmt.FindColumn(ident.c_str(), &col_idx) == nullptr)
                return fail(session, 76, __LINE__, "column not found", nullptr);
        } else {
            continue;
        }
        blank(text, at, len + 1);
        Format* col_fmt = stmt.Column(col_idx).Fmt();
        Format* own = nullptr;
        if (col_fmt != nullptr) {
            // A field that would run into the next text ends one blank before it.
            size_t end = std::min(text.size(), at + static_cast<size_t>(std::max(col_fmt->width, 0)));
            size_t next = text.find_first_not_of(' ', at + 1);
            if (next != std::string::npos && next < end) {
                own = &stmt.Formats().AddCopy(*col_fmt, col_idx);
                own->width = static_cast<int>(next - at) - 1;
            }
        }
        line.AddRef(std::make_unique<Ref_COLUMN>(static_cast<int>(at), col_idx, own));
    }
    line.SetText(std::move(text));
    section.push_back(std::move(line));
    return 0;
}

int FDev_FORM::LoadForm(DbStmt& stmt) {
    DbSession& session = Session();
    FreeSections();
    if (path_.empty())
        return fail(session, 38, __LINE__, "unable to open form file", "no file name specified");
    errno = 0;
    std::unique_ptr<std::FILE, FileClose> fp(std::fopen(path_.c_str(), "r"));
    if (fp == nullptr) {
        int saved = errno;
        fail(session, 38, __LINE__, "unable to open form file", std::strerror(saved));
        session.Err().Add(("file name: \"" + path_ + "\"").c_str());
        return -1;
    }
    FormSection lines;
    bool had_marker = false;
    FormSection* current = &lines;
    int widest = 0;
    std::string text;
    bool too_long = false;
    int rc = 0;
    for (int number = 1; rc == 0 && read_line(fp.get(), text, &too_long); ++number) {
        if (too_long) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "line %d longer than 1023 characters", number);
            rc = fail(session, 38, __LINE__, "unable to open form file", msg);
        } else if (text.compare(0, 2, "%%") == 0) {
            if (!had_marker) {
                header_ = std::move(lines);
                current = &data_;
                had_marker = true;
            } else {
                breaks_.emplace_back();
                current = &breaks_.back();
            }
        } else {
            rc = AddFormLine(stmt, *current, text, &widest);
        }
    }
    if (rc == 0 && std::ferror(fp.get()) != 0) {
        int saved = errno;
        rc = fail(session, 38, __LINE__, "unable to open form file", std::strerror(saved));
    }
    if (rc != 0) {
        FreeSections();
        return -1;
    }
    if (!had_marker)
        data_ = std::move(lines);
    if (!breaks_.empty()) {
        trailer_ = std::move(breaks_.back());
        breaks_.pop_back();
    }
    if (widest > LineWidth(stmt))
        stmt.SetReportWidth(widest);
    return 0;
}

} // namespace rpt
