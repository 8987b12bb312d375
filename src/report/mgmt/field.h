// FIELD definitions of the old FIELD statement: a named column with an optional expression that
// the scanner puts in place of the name in later statements, and a display format that later
// results attach to every column of that name. The definitions in force are kept newest first;
// the one being built by the current statement is `fld` until the statement ends.
//
// Threads: single-threaded, like the engine; the lists are process-wide.
#pragma once

#include <optional>
#include <string>

namespace rpt {

class Format;

class Field {
  public:
    ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    // The first definition in force whose qualified name or name equals text, without regard
    // to case; null when none.
    static Field* Lookup(const char* text);

    // Starts a new definition in `fld` (the unfinished one of an earlier statement is dropped);
    // a definition in force of the same qualified name, else of the same name, is replaced.
    static void SetQualName(const char* qualifier, const char* name);
    // Setters of `fld` (which must exist).
    static void SetExpr(const char* text);
    static void SetDesc(const char* text);
    // The date pattern, also the format's pattern.
    static void SetFmtStr(const char* pattern);
    static void SetDateConv(const char* conversion, int base);

    const char* Qual() const { return opt(qualifier_); }
    const char* Name() const { return name_.c_str(); }
    const char* QualName() const { return opt(qual_name_); }
    const char* Desc() const { return opt(description_); }
    const char* Expr() const { return opt(expression_); }
    const char* FmtStr() const { return opt(format_string_); }
    const char* DateConv() const { return opt(date_conversion_); }
    int DateBase() const { return date_base_; }
    Format& Fmt() const { return *format_; }

    Field* next = nullptr;

  private:
    Field(const char* qualifier, const char* name);
    static const char* opt(const std::optional<std::string>& t) { return t ? t->c_str() : nullptr; }

    std::optional<std::string> qualifier_;
    std::string name_;
    std::optional<std::string> qual_name_;
    std::optional<std::string> description_;
    std::optional<std::string> expression_;
    std::optional<std::string> format_string_;
    std::optional<std::string> date_conversion_;
    int date_base_ = 0;
    Format* format_ = nullptr;
};

// The definitions in force, newest first, and the one being built (or null).
extern Field* field_list;
extern Field* fld;

// The expression of the definition Field::Lookup finds for name, or null.
const char* field_expr_lookup(const char* name);

// Drops every definition and the unfinished one (the engine's end, before its session goes).
void field_clear_all();

// The old FIELD statement's settings of the format of `fld`.
void oldfield_set_type(int letter);
// 'l', 'c' or 'r' (either case).
void oldfield_set_align(int letter);
void oldfield_set_width(int n);
void oldfield_set_decimals(int n);
void oldfield_set_suppress(int mode);
// on: 1 ON, 0 OFF.
void oldfield_set_grouping(int on);
void oldfield_set_currency(int on);
void oldfield_set_null_text(const char* text);
void oldfield_set_overflow_text(const char* text);
void oldfield_add_value(const char* text);
void oldfield_add_string_value(const char* value, const char* text);
void oldfield_add_int_value(int n, const char* text);
void oldfield_add_double_value(double x, const char* text);
void oldfield_set_default(const char* text);

// Text of the FIELD ... CONVERT TO DATE statement of `fld` (size includes the terminating NUL).
constexpr std::size_t kFieldConvertSize = 256;

// Ends the statement: a qualified definition with a date conversion is first announced to the
// server; then `fld` is put in force. The status (q_status); on a failure `fld` stays unfinished.
int oldfield_end();

} // namespace rpt
