// Display formats of result columns: Format (type, position, width, decimals, date pattern,
// coded values, NULL and overflow texts, grouping, currency, repeat suppression) and
// FormatVector, the ordered set of formats of a session (the FIELD definitions, found by
// [qualifier.]name) or of a statement (the formats made for its result). Format::Init completes
// a format from the value type of the column it is attached to.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rpt {

class DbSession;
class DbValue;
class FormatVector;

// Display types (Format::Type).
constexpr int FMT_CHAR = 'c';
constexpr int FMT_INTEGER = 'l';
constexpr int FMT_SHORT = 's';
constexpr int FMT_FLOAT = 'f';
constexpr int FMT_DOUBLE = 'F';
constexpr int FMT_FIXED = 'X';
constexpr int FMT_MONEY = 'M';
constexpr int FMT_DATE = 'D';
constexpr int FMT_TIME = 'T';

// Positions.
constexpr int FMT_LEFT = 'L';
constexpr int FMT_CENTRE = 'C';
constexpr int FMT_RIGHT = 'R';

// Suppression of repeating values.
constexpr int SUPPRESS_NONE = 0;
constexpr int SUPPRESS_REPEATS = 1;
constexpr int SUPPRESS_UNTIL_PAGE = 2;
constexpr int SUPPRESS_UNTIL_GROUP = 3;
constexpr int SUPPRESS_UNTIL_PAGE_OR_GROUP = 4;

// Grouping and currency options.
constexpr int FMT_OPT_DEFAULT = 0;
constexpr int FMT_OPT_OFF = 1;
constexpr int FMT_OPT_ON = 2;

// Created only through FormatVector::Add and FormatVector::AddCopy, which own what they create.
class Format {
  public:
    ~Format();
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;

    FormatVector& Vector() const { return *vector_; }

    // Only on a format without name (qualifier) and column index.
    void SetName(const char* name);
    void SetQual(const char* qual);
    // Only on a format without column index; idx 0 or more.
    void SetColIdx(int idx);
    // Null clears.
    void SetFmtStr(const char* pattern);
    void SetNullText(const char* text);
    void SetOverflowText(const char* text);

    // Coded values (VALUES ARE).
    void AddValue(const char* value, const char* text);
    void AddIntValue(int value, const char* text);
    void AddDoubleValue(double value, const char* text);
    void SetDefault(const char* text);
    const char* ValueKey(int idx) const;
    // The display text of the first pair whose value equals value exactly, else the default,
    // else value itself.
    const char* CodedText(const char* value) const;
    bool HasCodedValues() const { return coded_ != nullptr; }

    // Completes the format from the value type of value (a result column): 0, or -1 with the
    // failure on the session's record.
    int Init(DbSession& session, DbValue& value);

    const char* Name() const { return opt(name_); }
    const char* Qual() const { return opt(qual_); }
    int ColIdx() const { return col_idx_; }
    const char* FmtStr() const { return opt(pattern_); }
    const char* NullText() const { return opt(null_text_); }
    const char* OverflowText() const { return opt(overflow_text_); }

    // 1 for the format of a FIELD definition.
    int field = 0;
    // 0 unknown, else one of FMT_CHAR .. FMT_TIME.
    int type = 0;
    // 0 unknown, else FMT_LEFT, FMT_CENTRE or FMT_RIGHT.
    int position = 0;
    // -1 unknown.
    int width = -1;
    // The width before any widening to the title, -1 unknown; the time output picks shorter time
    // patterns by it.
    int natural_width = -1;
    // -1 unknown.
    int decimals = -1;
    int suppress = SUPPRESS_NONE;
    int grouping = FMT_OPT_DEFAULT;
    int currency = FMT_OPT_DEFAULT;

  private:
    struct OptText {
        bool set = false;
        std::string text;
    };
    struct CodedValues {
        std::vector<std::pair<std::string, std::string>> pairs;
        OptText default_text;
    };
    // A new format of vector, every field unknown.
    explicit Format(FormatVector& vector);
    // A copy of source in vector, bound to col_idx (the source's when negative).
    Format(FormatVector& vector, const Format& source, int col_idx);
    static const char* opt(const OptText& t) { return t.set ? t.text.c_str() : nullptr; }
    static void set_opt(OptText& t, const char* text);
    CodedValues& Coded();

    friend class FormatVector;
    FormatVector* vector_;
    OptText name_;
    OptText qual_;
    int col_idx_ = -1;
    OptText pattern_;
    OptText null_text_;
    OptText overflow_text_;
    std::unique_ptr<CodedValues> coded_;
};

// The formats in order of creation; the vector owns them. Searches walk from the oldest.
class FormatVector {
  public:
    FormatVector() = default;
    ~FormatVector() = default;
    FormatVector(const FormatVector&) = delete;
    FormatVector& operator=(const FormatVector&) = delete;

    // A new empty format at the end.
    Format& Add();
    // A copy of source at the end, bound to col_idx (the source's when negative).
    Format& AddCopy(const Format& source, int col_idx);
    // Destroys fmt, which must belong to this vector.
    void Remove(Format* fmt);

    // By name without regard to case: with a qualifier, the first of that qualifier and name;
    // without, the first without qualifier, then the first with any. Null when none.
    Format* Lookup(const char* qual, const char* name) const;
    // The format bound to column idx (0 or more), or null.
    Format* Find(int col_idx) const;
    // Unbinds every named format from its column.
    void ResetColumns();

    int Count() const { return static_cast<int>(formats_.size()); }
    Format& At(int idx) const { return *formats_.at(static_cast<size_t>(idx)); }
    bool Empty() const { return formats_.empty(); }

  private:
    std::vector<std::unique_ptr<Format>> formats_;
};

} // namespace rpt
