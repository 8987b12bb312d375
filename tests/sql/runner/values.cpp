// Written forms of values (see values.h).
#include "runner/values.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sql_runner {

namespace {

struct TypeLetter {
    char letter;
    int type;
};

// Searched from the front in both directions, by letter and by type, so a letter or type entered
// twice would be found only at its first place.
const TypeLetter kLetters[] = {
    {'T', VREX_VARCHAR}, {'L', VREX_LONGVARCHAR}, {'I', VREX_INTEGER},   {'R', VREX_DOUBLE},
    {'D', VREX_DATE},    {'H', VREX_TIME},        {'S', VREX_TIMESTAMP}, {'C', VREX_CHAR},
    {'B', VREX_BIT},     {'Y', VREX_TINYINT},     {'M', VREX_SMALLINT},  {'F', VREX_FLOAT},
};

// Engine value type codes 1 to 12 and their ODBC SQL types (the dated ones in their ODBC 2 form;
// the ODBC 3 forms 91 to 93 read back as the same engine types).
const int kSqlTypes[] = {12, -1, 1, -7, -6, 5, 4, 6, 8, 9, 10, 11};

// Copies the bytes out instead of casting the pointer, so the address needs no alignment for T.
// The caller must know that sizeof(T) bytes are there.
template <typename T> T read_as(const void* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Adds the value in the machine's own byte order and without padding, the layout read_as takes
// apart again.
template <typename T> void append(std::vector<char>& out, T v) {
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // Longer output is cut to 63 characters; the formats used here stay well below that.
    char buf[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// The bounds are inclusive: for a signed byte "127" passes and "128" fails. *out may hold a
// rejected number, so it counts only after true.
bool whole_number(const std::string& text, long lo, long hi, long* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    *out = v;
    return *end == '\0' && v >= lo && v <= hi;
}

// "YYYY-MM-DD", "HH:MM:SS" or both with one blank between, into bytes as the engine reads them.
bool encode_dated(int type, const std::string& text, std::vector<char>& out) {
    // A date is three 16-bit fields (6 bytes), a time likewise, and a timestamp both plus a 32-bit
    // fraction (16 bytes). Only the form is checked, not the calendar: month 13 is encoded as
    // written. After false, out may hold part of the value.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const char* t = text.c_str();
    if (type != VREX_TIME) {
        // %n stores how many characters were read and is not counted in the result, so 3 means all
        // the numbers were found. For "2024-03-05 07:08:09" used becomes 10 and t then stands on
        // the blank.
        if (std::sscanf(t, "%d-%d-%d%n", &y, &mo, &d, &used) != 3)
            return false;
        t += used;
        append<int16_t>(out, static_cast<int16_t>(y));
        append<uint16_t>(out, static_cast<uint16_t>(mo));
        append<uint16_t>(out, static_cast<uint16_t>(d));
        if (type == VREX_DATE)
            return *t == '\0';
        if (*t++ != ' ')
            return false;
    }
    used = 0;
    if (std::sscanf(t, "%d:%d:%d%n", &h, &mi, &s, &used) != 3 || t[used] != '\0')
        return false;
    append<uint16_t>(out, static_cast<uint16_t>(h));
    append<uint16_t>(out, static_cast<uint16_t>(mi));
    append<uint16_t>(out, static_cast<uint16_t>(s));
    // The written form has no place for a fraction: "07:08:09.5" was already refused above for its
    // trailing characters.
    if (type == VREX_TIMESTAMP)
        append<uint32_t>(out, 0);
    return true;
}

bool encode(int type, const std::string& text, std::vector<char>& out) {
    long n = 0;
    switch (type) {
    case VREX_VARCHAR:
    case VREX_LONGVARCHAR:
    case VREX_CHAR:
        // The marker leaves out without bytes, giving a non-null value of size 0. value_text()
        // writes such a value with the same marker.
        if (text != "(empty)")
            out.assign(text.begin(), text.end());
        return true;
    case VREX_BIT:
    case VREX_TINYINT:
        if (!whole_number(text, INT8_MIN, INT8_MAX, &n))
            return false;
        append<int8_t>(out, static_cast<int8_t>(n));
        return true;
    case VREX_SMALLINT:
        if (!whole_number(text, INT16_MIN, INT16_MAX, &n))
            return false;
        append<int16_t>(out, static_cast<int16_t>(n));
        return true;
    case VREX_INTEGER:
        if (!whole_number(text, INT32_MIN, INT32_MAX, &n))
            return false;
        append<int32_t>(out, static_cast<int32_t>(n));
        return true;
    // Both types travel as an 8-byte double, and value_text() reads both back as one.
    case VREX_FLOAT:
    case VREX_DOUBLE: {
        char* end = nullptr;
        double x = std::strtod(text.c_str(), &end);
        append<double>(out, x);
        return !text.empty() && *end == '\0';
    }
    // Codes without a letter were turned away by ParamValues::set(), so only date, time and
    // timestamp arrive here.
    default:
        return encode_dated(type, text, out);
    }
}

} // namespace

std::string value_text(const ResultValue& v) {
    // Tested first, so the data of a null value is never read.
    if (v.null_flag != 0)
        return "NULL";
    switch (v.type) {
    case VREX_VARCHAR:
    case VREX_LONGVARCHAR:
    case VREX_CHAR: {
        const char* text = static_cast<const char*>(v.data);
        // The text ends at the first zero byte or at size, whichever comes first. A null pointer
        // or a size of 0 or less gives length 0 without calling strnlen.
        size_t len = text == nullptr || v.size <= 0 ? 0 : strnlen(text, static_cast<size_t>(v.size));
        return len == 0 ? "(empty)" : std::string(text, len);
    }
    case VREX_BIT:
    case VREX_TINYINT:
        return std::to_string(read_as<int8_t>(v.data));
    case VREX_SMALLINT:
        return std::to_string(read_as<int16_t>(v.data));
    case VREX_INTEGER:
        return std::to_string(read_as<int32_t>(v.data));
    case VREX_FLOAT:
    case VREX_DOUBLE:
        // 15 digits hide the binary rounding: 0.1 is written "0.1", and 1e20 becomes "1e+20".
        return printed("%.15g", read_as<double>(v.data));
    case VREX_TIME: {
        const char* b = static_cast<const char*>(v.data);
        return printed("%02d:%02d:%02d", read_as<uint16_t>(b), read_as<uint16_t>(b + 2),
                       read_as<uint16_t>(b + 4));
    }
    case VREX_DATE:
    case VREX_TIMESTAMP: {
        // The offsets mirror encode_dated(): year, month and day at 0, 2 and 4, the time at 6, 8
        // and 10, the fraction at 12.
        const char* b = static_cast<const char*>(v.data);
        std::string text = printed("%04d-%02d-%02d", read_as<int16_t>(b), read_as<uint16_t>(b + 2),
                                   read_as<uint16_t>(b + 4));
        if (v.type == VREX_DATE)
            return text;
        text += printed(" %02d:%02d:%02d", read_as<uint16_t>(b + 6), read_as<uint16_t>(b + 8),
                        read_as<uint16_t>(b + 10));
        uint32_t fraction = read_as<uint32_t>(b + 12);
        return fraction == 0 ? text : text + "." + std::to_string(fraction);
    }
    // An unknown code still gives a text to compare. WireRoad::fetch() passes 0 for a column type
    // without a counterpart, which reads "(type 0)".
    default:
        return "(type " + std::to_string(v.type) + ")";
    }
}

char type_letter(int type) {
    for (const TypeLetter& t : kLetters)
        if (t.type == type)
            return t.letter;
    return '?';
}

int letter_type(char letter) {
    for (const TypeLetter& t : kLetters)
        if (t.letter == letter)
            return t.type;
    return 0;
}

// None of these letters is in kLetters, so letter_type() gives 0 for them; ParamValues::set()
// therefore asks here first.
int driver_sql_type(char letter) {
    switch (letter) {
    case 'N':
        return 2; // NUMERIC
    case 'P':
        return 3; // DECIMAL
    case 'A':
        return 7; // REAL
    case 'G':
        return -5; // BIGINT
    default:
        return 0;
    }
}

int sql_type_of(int type) {
    return type >= 1 && type <= 12 ? kSqlTypes[type - 1] : 0;
}

int type_of_sql(int sql_type) {
    // Maps the ODBC 3 codes onto the table's: 91 becomes 9, found at index 9, so the type is 10.
    if (sql_type >= 91 && sql_type <= 93)
        sql_type -= 82;
    for (int type = 1; type <= 12; ++type)
        if (kSqlTypes[type - 1] == sql_type)
            return type;
    return 0;
}

// Builds a chain of pointers: list_ points into descs_, and each entry of descs_ into its own
// buffer in bytes_. The list is therefore valid only while this object lives and until the next
// set(); a copied object would still point at the source's memory.
bool ParamValues::set(const std::string& types, const std::vector<std::string>& values, std::string* error) {
    // Both vectors get their final size before the loop, so no later growth moves what has been
    // pointed at.
    bytes_.assign(values.size(), {});
    descs_.assign(values.size(), {});
    for (size_t i = 0; i < values.size(); ++i) {
        ParamDesc& d = descs_[i];
        d.number = static_cast<int>(i) + 1;
        // A value without a letter gets '?', which has no type and ends in the error below.
        char letter = i < types.size() ? types[i] : '?';
        d.type = driver_sql_type(letter) != 0 ? VREX_DOUBLE : letter_type(letter);
        if (d.type == 0) {
            *error = "parameter " + std::to_string(i + 1) + ": unknown type letter";
            return false;
        }
        // The marker holds for every type, so the text "NULL" cannot be sent as a string. Number
        // and type stay set.
        if (values[i] == "NULL") {
            d.null = 1;
            continue;
        }
        if (!encode(d.type, values[i], bytes_[i])) {
            *error = "parameter " + std::to_string(i + 1) + ": \"" + values[i] + "\" is not of its type";
            return false;
        }
        // Taken only after encode(), since appending may move the buffer.
        d.data = bytes_[i].data();
        d.size = static_cast<int>(bytes_[i].size());
    }
    list_.count = static_cast<int>(descs_.size());
    list_.params = descs_.empty() ? nullptr : descs_.data();
    return true;
}

} // namespace sql_runner
