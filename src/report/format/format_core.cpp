// Formats: construction, copies, names and texts, coded values; the vector that owns them.

#include "report/format/format_core.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

// Builds and edits display formats and keeps them in the vector that creates them. A format starts
// empty through Add or as a duplicate through AddCopy, and the setters then fill in its texts and
// value pairs. Name and qualifier have to be set before the format is bound to a column. Optional
// texts carry a flag beside the string, so an empty text stays distinct from an absent one.
Format::Format(FormatVector& vector) : vector_(&vector) {}

// The copy belongs to the given vector, not to the source's, and duplicates the coded values, so
// pairs added to one later do not appear in the other.
Format::Format(FormatVector& vector, const Format& source, int col_idx)
    : field(source.field), type(source.type), position(source.position), width(source.width),
      natural_width(source.natural_width), decimals(source.decimals), suppress(source.suppress),
      grouping(source.grouping), currency(source.currency), vector_(&vector), name_(source.name_),
      qual_(source.qual_), col_idx_(col_idx < 0 ? source.col_idx_ : col_idx), pattern_(source.pattern_),
      null_text_(source.null_text_), overflow_text_(source.overflow_text_),
      coded_(source.coded_ ? std::make_unique<CodedValues>(*source.coded_) : nullptr) {}

Format::~Format() = default;

void Format::set_opt(OptText& t, const char* text) {
    t.set = text != nullptr;
    t.text = text ? text : "";
}

void Format::SetName(const char* name) {
    RPT_ASSERT(!name_.set && col_idx_ < 0);
    set_opt(name_, name);
}

void Format::SetQual(const char* qual) {
    RPT_ASSERT(!qual_.set && col_idx_ < 0);
    set_opt(qual_, qual);
}

void Format::SetColIdx(int idx) {
    RPT_ASSERT(col_idx_ < 0 && idx >= 0);
    col_idx_ = idx;
}

void Format::SetFmtStr(const char* pattern) {
    set_opt(pattern_, pattern);
}

void Format::SetNullText(const char* text) {
    set_opt(null_text_, text);
}

void Format::SetOverflowText(const char* text) {
    set_opt(overflow_text_, text);
}

Format::CodedValues& Format::Coded() {
    if (!coded_)
        coded_ = std::make_unique<CodedValues>();
    return *coded_;
}

void Format::AddValue(const char* value, const char* text) {
    RPT_ASSERT(value != nullptr && text != nullptr);
    Coded().pairs.emplace_back(value, text);
}

void Format::AddIntValue(int value, const char* text) {
    char key[16];
    std::snprintf(key, sizeof key, "%d", value);
    AddValue(key, text);
}

// Fourteen significant digits hide binary rounding: 0.1 + 0.2 gets the key 0.3, and 2.50 the key
// 2.5. CodedText compares text exactly, so a looked-up value must be written the same way.
void Format::AddDoubleValue(double value, const char* text) {
    char key[40];
    std::snprintf(key, sizeof key, "%.14g", value);
    AddValue(key, text);
}

// Creates the coded values if there are none yet, so a default without any pair is enough for
// HasCodedValues and for the coded branch of Init.
void Format::SetDefault(const char* text) {
    set_opt(Coded().default_text, text);
}

const char* Format::ValueKey(int idx) const {
    if (!coded_ || idx < 0 || static_cast<size_t>(idx) >= coded_->pairs.size())
        return nullptr;
    return coded_->pairs[static_cast<size_t>(idx)].first.c_str();
}

// The result points into this format or is the caller's own pointer, so it lives no longer than
// either. Of duplicate keys, the pair added first wins.
const char* Format::CodedText(const char* value) const {
    if (!coded_)
        return value;
    for (const auto& [key, text] : coded_->pairs)
        if (key == value)
            return text.c_str();
    const char* fallback = opt(coded_->default_text);
    return fallback ? fallback : value;
}

Format& FormatVector::Add() {
    // Each format is allocated on its own, so references handed out earlier stay valid when the
    // vector grows.
    formats_.push_back(std::unique_ptr<Format>(new Format(*this)));
    return *formats_.back();
}

Format& FormatVector::AddCopy(const Format& source, int col_idx) {
    formats_.push_back(std::unique_ptr<Format>(new Format(*this, source, col_idx)));
    return *formats_.back();
}

void FormatVector::Remove(Format* fmt) {
    auto it = std::find_if(formats_.begin(), formats_.end(), [fmt](const auto& f) { return f.get() == fmt; });
    RPT_ASSERT(it != formats_.end());
    formats_.erase(it);
}

Format* FormatVector::Find(int col_idx) const {
    // An unbound format has index -1, so a negative index would match the first unbound one.
    RPT_ASSERT(col_idx >= 0);
    for (const auto& f : formats_)
        if (f->ColIdx() == col_idx)
            return f.get();
    return nullptr;
}

// Unnamed formats keep their column. The named ones can afterwards be bound again, since SetColIdx
// demands an unbound format.
void FormatVector::ResetColumns() {
    for (const auto& f : formats_)
        if (f->Name() != nullptr)
            f->col_idx_ = -1;
}

} // namespace rpt
