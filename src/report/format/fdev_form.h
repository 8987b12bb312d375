// The form format: a report laid out by a form file of plain text in sections separated by lines
// that begin with "%%": a page header, a data section repeated for every row, break sections
// written when CALCULATE rules break, and a page trailer that ends on every page's last line.
// Placeholders in the text are replaced by the date ($DATE), the page number ($PAGE), script
// arguments ($n) and column values (@n or @name), the values written by the columnar format's
// field writers with the column's Format or a narrower copy of it that ends before the next text.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/format/fdev_field.h"

namespace rpt {

class FDev_FORM;

// The longest line a form file may hold, and the longest a line grows to by tab expansion.
constexpr int FORM_LINE_MAX = 1023;
constexpr int FORM_EXPANDED_MAX = 1024;

class FDev_FORM : public FDev_FIELD {
  public:
    // A placeholder of a form line: where it is and what it writes there. Each new placeholder of a
    // line goes to the head of the line's chain, which owns the rest of it.
    class Ref {
      public:
        explicit Ref(int pos) : pos_(pos) {}
        // The text written at the position; null for none.
        virtual const char* Text(FDev_FORM& form, DbStmt& stmt);
        virtual ~Ref();
        Ref(const Ref&) = delete;
        Ref& operator=(const Ref&) = delete;
        // In a break-section line: Put with the rule's statement.
        virtual void PutBreak(FDev_FORM& form, CalcRule& rule, char* buf, int size);
        // Copies Text at the position of buf (never over its last byte, no NUL written).
        virtual void Put(FDev_FORM& form, DbStmt& stmt, char* buf, int size);

        int Pos() const { return pos_; }
        Ref* Next() const { return next_.get(); }
        void SetNext(std::unique_ptr<Ref> next) { next_ = std::move(next); }

      protected:
        // Copies len bytes of text at the position of buf, cut before its last byte.
        void Place(char* buf, int size, const char* text, int len) const;

      private:
        std::unique_ptr<Ref> next_;
        int pos_;
    };
    class Ref_DATE;
    class Ref_PAGE;
    class Ref_PARAM;
    class Ref_COLUMN;

    // One line of a section: its text with tabs expanded and placeholders blanked, and its
    // placeholders.
    class FormLine {
      public:
        FormLine() = default;
        // The text (at most size - 1 characters) padded with blanks to size - 1 and a NUL; the
        // placeholders go over the blanks afterwards.
        void Fill(char* buf, int size) const;
        const std::string& Text() const { return text_; }
        void SetText(std::string text) { text_ = std::move(text); }
        Ref* Refs() const { return refs_.get(); }
        void AddRef(std::unique_ptr<Ref> ref);

      private:
        std::string text_;
        std::unique_ptr<Ref> refs_;
    };
    using FormSection = std::vector<FormLine>;

    explicit FDev_FORM(DbSession* session);
    ~FDev_FORM() override;

    // The form file's path.
    void SetPath(const char* path);
    const std::string& Path() const { return path_; }
    // Reads the form into its sections for stmt: 0, or -1 with status 38 (the file), 76 (a
    // column) or 77 (a script argument) on the session's record, and no sections.
    int LoadForm(DbStmt& stmt);

    int Begin(DbStmt& stmt) override;
    // Status 83 when a page cannot hold the header, the trailer and the larger of the data
    // section and all break sections; otherwise remembers the stream.
    int WriteHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    int WriteTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    int WritePageHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    // Empty lines, then the trailer lines, so that the trailer ends on the page's last line.
    int WritePageTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size, bool final) override;
    bool IsOutputLine(DbStmt& stmt, int mode) override;
    std::unique_ptr<FormatDev> Clone() const override;
    void Prepare(DbStmt& stmt) override;
    int NextLine(DbStmt& stmt, char* buf, int size, int* mode) override;
    bool DoBreaks(DbStmt& stmt) override;
    bool DoBreakSpacing(DbStmt& stmt) override;
    bool WidenToTitles(DbStmt& stmt) override;
    bool TerminatesFields() override;
    bool IsLinearList(DbStmt& stmt) override;

    // The next line of the data section (or none: *mode stays NO_LINE).
    int DataSectionLine(DbStmt& stmt, char* buf, int size, int* mode);
    // The next line of the break section of the current rule (or none, the rule done).
    int BreakSectionLine(DbStmt& stmt, char* buf, int size, int* mode);

    const FormSection& Header() const { return header_; }
    const FormSection& Data() const { return data_; }
    const FormSection& Trailer() const { return trailer_; }
    const std::vector<FormSection>& Breaks() const { return breaks_; }

    // The buffer that date and page texts are produced in (valid until the next such text).
    char* TextBuf() { return text_buf_; }
    static constexpr int kTextBufSize = 128;

  private:
    // Appends a line of the form file to section; 0 or -1 (status on the session's record).
    int AddFormLine(DbStmt& stmt, FormSection& section, std::string text, int* widest);
    // Drops every section.
    void FreeSections();
    // Fills line with the placeholders of the page, data or break lines, trailing blanks removed.
    void FillLine(DbStmt& stmt, const FormLine& line, CalcRule* rule, char* buf, int size);
    // Writes the lines of a page header or trailer, each counted; 0 or -1.
    int WriteSection(DbStmt& stmt, const FormSection& section, char* buf, int size);
    // Ends the page before a section of lines lines when a PAGE action is pending or the page has
    // no room for it and the trailer; 0 or -1.
    int CheckPage(DbStmt& stmt, int lines);

    std::string path_;
    FormSection header_;
    FormSection data_;
    FormSection trailer_;
    std::vector<FormSection> breaks_;
    std::FILE* stream_ = nullptr;
    // The next line of the data section; -1 before the first row.
    int cursor_ = -1;
    // The next line of the break section in use.
    int break_cursor_ = 0;
    int break_idx_ = 0;
    char text_buf_[kTextBufSize] = {};
};

class FDev_FORM::Ref_DATE : public FDev_FORM::Ref {
  public:
    using Ref::Ref;
    // The date and time of the first use, by the statement's DATE pattern, else the session's,
    // else "%m/%d/%Y".
    const char* Text(FDev_FORM& form, DbStmt& stmt) override;

  private:
    int64_t first_use_ = 0;
};

class FDev_FORM::Ref_PAGE : public FDev_FORM::Ref {
  public:
    using Ref::Ref;
    const char* Text(FDev_FORM& form, DbStmt& stmt) override;
};

class FDev_FORM::Ref_PARAM : public FDev_FORM::Ref {
  public:
    // idx: the script argument's index from 0.
    Ref_PARAM(int pos, int idx) : Ref(pos), idx_(idx) {}
    const char* Text(FDev_FORM& form, DbStmt& stmt) override;

  private:
    int idx_;
};

class FDev_FORM::Ref_COLUMN : public FDev_FORM::Ref {
  public:
    // fmt: the placeholder's own narrower format, or null for the column's.
    Ref_COLUMN(int pos, int col_idx, Format* fmt) : Ref(pos), col_idx_(col_idx), fmt_(fmt) {}
    // The rule's aggregate of the column, else its BREAK ON value of it, else nothing.
    void PutBreak(FDev_FORM& form, CalcRule& rule, char* buf, int size) override;
    // The column's value: repeats suppressed in a data line, never in a page header or trailer.
    void Put(FDev_FORM& form, DbStmt& stmt, char* buf, int size) override;

    int ColIdx() const { return col_idx_; }
    const Format* Fmt() const { return fmt_; }

  private:
    // Writes value with FormatValue (or FormatShownValue) at the position.
    void PutValue(FDev_FORM& form, DbStmt& stmt, DbValue& value, bool shown, char* buf, int size);

    int col_idx_;
    Format* fmt_;
};

} // namespace rpt
