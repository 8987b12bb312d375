// A plain format device for the tests of the report loop and the devices: every field is its text
// without padding (numbers "%.*f" with the format's decimals and the type's digits, dates
// "%Y-%m-%d", times "%H:%M:%S", NULL "NULL", overflow "*", failed conversions "ERR!"), data
// columns with repeat suppression, rule fields made of the row separator, the break label after
// " -- ". Options: break spacing (rule lines, SKIP and PAGE lines); a "header" and "trailer" line
// around the report; pages with a "page N" header (each one a new page) and an "end of page N" trailer,
// and a page header that stops the report like a terminal user who quits. Every line NextLine gives
// can be kept as "<mode>:<text>".
//
// Threads: one test thread.
#pragma once

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "report/format/fdev.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"

namespace rpt_test {

struct TextOptions {
    bool spacing = false;
    bool frame = false;
    bool paged = false;
    int quit_at_page = 0; // the page header of this page (from 1) stops the report
};

class TextFormat : public rpt::FormatDev {
  public:
    explicit TextFormat(rpt::DbSession* session, TextOptions options = {})
        : FormatDev(session), opt_(options) {
        SetFormatType(rpt::FMT_FIELD);
    }

    std::unique_ptr<rpt::FormatDev> Clone() const override {
        return std::make_unique<TextFormat>(&Session(), opt_);
    }

    int WriteHeader(rpt::DbStmt& /*stmt*/, std::FILE* stream, char* /*buf*/, int /*size*/) override {
        return opt_.frame ? Write(stream, "header\n") : 0;
    }
    int WriteTrailer(rpt::DbStmt& /*stmt*/, std::FILE* stream, char* /*buf*/, int /*size*/) override {
        return opt_.frame ? Write(stream, "trailer\n") : 0;
    }
    bool IsPaged(rpt::DbStmt& /*stmt*/) override { return opt_.paged; }
    int WritePageHeader(rpt::DbStmt& stmt, std::FILE* stream, char* /*buf*/, int /*size*/) override {
        StartPage(stmt);
        if (PageNumber() == opt_.quit_at_page)
            return 1;
        return Write(stream, "page " + std::to_string(PageNumber()) + "\n");
    }
    int WritePageTrailer(rpt::DbStmt& /*stmt*/, std::FILE* stream, char* /*buf*/, int /*size*/,
                         bool final) override {
        return Write(stream, "end of page " + std::to_string(PageNumber()) + (final ? " (final)\n" : "\n"));
    }
    int WriteLine(rpt::DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode) override {
        SetLinesLeft(LinesLeft() - 1);
        return FormatDev::WriteLine(stmt, stream, line, size, mode);
    }

    int PutField(rpt::DbStmt& /*stmt*/, const rpt::Format& /*fmt*/, char* buf, int size, const char* text,
                 int len) override {
        return Copy(buf, size, text, len);
    }
    int FormatColumn(rpt::DbStmt& stmt, rpt::DbValue& value, char* buf, int size) override {
        return FormatShownValue(stmt, value, buf, size);
    }
    int FormatString(rpt::DbStmt& stmt, const rpt::Format& fmt, const char* text, char* buf,
                     int size) override {
        return Put(stmt, fmt, buf, size, text);
    }
    int FormatNumber(rpt::DbStmt& stmt, const rpt::Format& fmt, double value, int digits, char* buf,
                     int size) override {
        char text[400];
        std::snprintf(text, sizeof text - 1, "%.*f", fmt.decimals > 0 ? fmt.decimals : 0, value);
        if (digits > 0)
            rpt::round_digits(text, digits);
        return Put(stmt, fmt, buf, size, text);
    }
    int FormatMoney(rpt::DbStmt& stmt, const rpt::Format& fmt, double value, int digits, char* buf,
                    int size) override {
        int n = PutField(stmt, fmt, buf, size, "$", 1);
        return n + FormatNumber(stmt, fmt, value, digits, buf + n, size - n);
    }
    int FormatDate(rpt::DbStmt& stmt, const rpt::Format& fmt, const struct tm& tm, char* buf,
                   int size) override {
        return Time(stmt, fmt, "%Y-%m-%d", tm, buf, size);
    }
    int FormatTime(rpt::DbStmt& stmt, const rpt::Format& fmt, const struct tm& tm, char* buf,
                   int size) override {
        return Time(stmt, fmt, "%H:%M:%S", tm, buf, size);
    }
    int FormatNull(rpt::DbStmt& stmt, const rpt::Format& fmt, char* buf, int size) override {
        return Put(stmt, fmt, buf, size, "NULL");
    }
    int FormatOverflow(rpt::DbStmt& stmt, const rpt::Format& fmt, char* buf, int size) override {
        return Put(stmt, fmt, buf, size, "*");
    }
    int FormatError(rpt::DbStmt& stmt, const rpt::Format& fmt, char* buf, int size) override {
        return Put(stmt, fmt, buf, size, "ERR!");
    }
    int FormatBreakRule(rpt::DbStmt& stmt, const rpt::Format& fmt, char* buf, int size) override {
        const char rule[] = {RowSep(stmt), RowSep(stmt), '\0'};
        return Put(stmt, fmt, buf, size, rule);
    }
    int FormatBreakLabel(rpt::CalcRule& rule, char* buf, int size) override {
        std::string label = std::string(" -- ") + (rule.Label() != nullptr ? rule.Label() : "");
        return Copy(buf, size, label.c_str(), static_cast<int>(label.size()));
    }
    bool DoBreakSpacing(rpt::DbStmt& /*stmt*/) override { return opt_.spacing; }

    // Every line of the statement's report by NextLine as "<mode>:<text>", then "end <result>".
    std::vector<std::string> Lines(rpt::DbStmt& stmt) {
        std::vector<std::string> out;
        char buf[512];
        int mode = rpt::NO_LINE;
        int r = 0;
        while ((r = NextLine(stmt, buf, sizeof buf, &mode)) == 0)
            out.push_back(std::to_string(mode) + ":" + buf);
        out.push_back("end " + std::to_string(r) + " mode " + std::to_string(mode));
        return out;
    }

  private:
    static int Copy(char* buf, int size, const char* text, int len) {
        int n = len < size - 1 ? len : size - 1;
        std::memcpy(buf, text, static_cast<size_t>(n));
        buf[n] = '\0';
        return n;
    }
    int Put(rpt::DbStmt& stmt, const rpt::Format& fmt, char* buf, int size, const char* text) {
        return PutField(stmt, fmt, buf, size, text, static_cast<int>(std::strlen(text)));
    }
    int Time(rpt::DbStmt& stmt, const rpt::Format& fmt, const char* pattern, const struct tm& tm, char* buf,
             int size) {
        char text[64];
        std::strftime(text, sizeof text, pattern, &tm);
        return Put(stmt, fmt, buf, size, text);
    }

    int Write(std::FILE* stream, const std::string& text) {
        return WriteBytes(stream, text.data(), static_cast<int>(text.size()));
    }

    TextOptions opt_;
};

} // namespace rpt_test
