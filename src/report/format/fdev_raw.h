// The data formats that other programs read: delimited text (RAW), export records (EXPORT) and
// Data Interchange Format files (DIF). They have no pages, titles, rule lines, labels or SKIP and
// PAGE actions; break lines of CALCULATE rules are written like data lines. Every field of a row
// is appended whole to a row buffer that grows as needed, so no field is ever cut and no closing
// quote is lost; NULLs, overflows and values that cannot be converted take the NULL form (the
// empty text for text columns, else "0"), which is what the reading programs expect.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <string>
#include <string_view>

#include "report/format/fdev.h"

namespace rpt {

class FDev_RAW : public FormatDev {
  public:
    explicit FDev_RAW(DbSession* session);
    ~FDev_RAW() override;

    // Appends text (len characters) to the row in this format's form; buf gets the empty text.
    int PutField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text, int len) override;
    // The row and "\n".
    int WriteLine(DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode) override;
    std::unique_ptr<FormatDev> Clone() const override;
    int LineWidth(DbStmt& stmt) override;
    int PageLength(DbStmt& stmt) override;
    int FormatDataLine(DbStmt& stmt, char* buf, int size) override;
    int FormatBreakLine(CalcRule& rule, char* buf, int size) override;
    int FormatColumn(DbStmt& stmt, DbValue& value, char* buf, int size) override;
    int FormatString(DbStmt& stmt, const Format& fmt, const char* text, char* buf, int size) override;
    int FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) override;
    int FormatMoney(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) override;
    int FormatDate(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) override;
    int FormatTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) override;
    int FormatNull(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatOverflow(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatError(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    // The session's separator; a blank or none gives ','; one equal to the locale's decimal
    // point gives ';'.
    char ColSep(DbStmt& stmt) override;

  protected:
    // The decimal point of numbers: the locale's, as the reading programs of RAW files expect.
    virtual const char* DecimalPoint() const;
    // Appends one field's bytes (the separator before all but the first field is added here).
    virtual void AppendField(const Format& fmt, const char* text, int len);
    // The row built so far.
    std::string& Row() { return row_; }
    // A new row: empty, its separator taken from ColSep.
    void BeginRow(DbStmt& stmt);

  private:
    // The date or time by the format's pattern, else by fallback.
    int PutTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, const char* fallback, char* buf,
                int size);

    std::string row_;
    char sep_ = ',';
    int fields_ = 0;
};

class FDev_EXPORT : public FDev_RAW {
  public:
    explicit FDev_EXPORT(DbSession* session);
    ~FDev_EXPORT() override;

    std::unique_ptr<FormatDev> Clone() const override;
    // "%.14g" with '.' as the decimal point whatever the locale; decimals and digits ignored.
    int FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) override;
    // The session's separator; a blank or none gives ','.
    char ColSep(DbStmt& stmt) override;

  protected:
    // Text columns quoted, a backslash before every double quote and backslash.
    void AppendField(const Format& fmt, const char* text, int len) override;
};

// The largest tuple count the seven places of the DIF header hold.
constexpr int DIF_MAX_TUPLES = 9999999;

class FDev_DIF : public FDev_RAW {
  public:
    explicit FDev_DIF(DbSession* session);
    ~FDev_DIF() override;

    std::unique_ptr<FormatDev> Clone() const override;
    // The header with the tuple-count placeholder; status 12 when the stream's position cannot be
    // read (a pipe or terminal).
    int WriteHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    // One tuple; status 12 once the count has reached DIF_MAX_TUPLES (the file is closed off first).
    int WriteLine(DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode) override;
    // The end marker and the count written over the placeholder.
    int WriteTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    void Prepare(DbStmt& stmt) override;
    char ColSep(DbStmt& stmt) override;

    long TuplePos() const { return tuple_pos_; }
    int TupleCount() const { return tuple_count_; }

  protected:
    // '.' whatever the locale: a DIF number is written in the format's own notation, which every
    // reader reads the same way.
    const char* DecimalPoint() const override;
    // Text: "1,0", the text quoted with doubled quotes; else "0," and the text, then "V".
    void AppendField(const Format& fmt, const char* text, int len) override;
    // The count the next tuple adds to (after Prepare), for tests that start near the limit.
    void StartCountAt(int count) { tuple_count_ = count; }

  private:
    // Appends one DIF string value and its line end: the text between double quotes, every
    // double quote in it doubled.
    static void AppendString(std::string& out, std::string_view text);
    // Status 12 with the system message of err_no (none for 0); -1.
    int Fail(int err_no, const char* extra = nullptr);

    long tuple_pos_ = 0;
    int tuple_count_ = 0;
};

} // namespace rpt
