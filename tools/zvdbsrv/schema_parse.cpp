// zvdbsrv schema parser: reads the line-oriented schema language into a ZvSchemaText.
//
// One statement per line; '#' at the start of a word begins a comment; words are separated by
// blanks; a double-quoted word may hold blanks. Keywords ignore case, names are upper-cased.
// Lines after a "set" line that start with a set keyword belong to that set.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "zvdbsrv/schema_text.h"

namespace {

// The quoted flag keeps text in double quotes apart from the same text written bare: next_is,
// take_name and parse_line refuse a quoted word as a keyword or name, and st_attribute demands one
// for its text.
struct Word {
    std::string text;
    bool quoted = false;
};

// A cursor over the words of one source line. split_words fills words, parse_line picks the
// handler from words[0], and the take_ functions read at pos and move it past what they accepted.
class Line {
  public:
    Line(const std::string& file, int line) : file_(file), line_(line) {}
    std::vector<Word> words;
    size_t pos = 1; // next word after the keyword

    // The result is false in every case, so a caller can record the error and leave with one
    // "return l.fail(...)".
    bool fail(std::string& err, const std::string& reason) const {
        err = zvdb_schema_error(file_, line_, reason);
        return false;
    }
    int line() const { return line_; }
    bool more() const { return pos < words.size(); }
    // Valid only while more() is true, since words is indexed without a check.
    const std::string& peek() const { return words[pos].text; }
    bool next_is(const char* kw) const;

  private:
    std::string file_;
    int line_;
};

// The loop ends at the end of the shorter word, so the last test must see both ended. For "item"
// against "items" it stops at i = 4, where b still holds 's', and the answer is false.
bool same_word(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

// Only looks and does not move pos. A caller that acts on a match has to step over the keyword
// itself with ++pos.
bool Line::next_is(const char* kw) const {
    return more() && !words[pos].quoted && same_word(peek(), kw);
}

// '#' and '"' are special only where a word begins. Inside a bare word they are plain characters,
// so an item may be called PART#.
bool split_words(const std::string& src, Line& line, std::string& err) {
    size_t i = 0;
    while (i < src.size()) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        // '\r' counts as a blank because getline leaves it on lines that end in CR LF; otherwise
        // it would stick to the last word.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        Word w;
        if (c == '"') {
            // The next double quote closes the word and there is no escape for one inside it. An
            // empty pair gives an empty quoted word, and text right after the closing quote starts
            // a new word.
            size_t end = src.find('"', i + 1);
            if (end == std::string::npos)
                return line.fail(err, "unterminated quoted text");
            w.text = src.substr(i + 1, end - i - 1);
            w.quoted = true;
            i = end + 1;
        } else {
            size_t end = i;
            while (end < src.size() && src[end] != ' ' && src[end] != '\t' && src[end] != '\r')
                ++end;
            w.text = src.substr(i, end - i);
            i = end;
        }
        line.words.push_back(std::move(w));
    }
    return true;
}

bool parse_u32(const std::string& s, uint32_t& v) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
    // first character must be a digit.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8, and "08" fails because the
    // 8 is left over at end.
    unsigned long long n = std::strtoull(s.c_str(), &end, 0);
    // errno catches values beyond 64 bits, *end catches trailing characters such as in "12x", and
    // the last test catches what fits 64 bits but not 32. v is written only on success.
    if (errno || *end || n > 0xFFFFFFFFull)
        return false;
    v = static_cast<uint32_t>(n);
    return true;
}

// The what argument only words the error message. pos stays on the offending word when the number
// is bad.
bool take_u32(Line& l, const char* what, uint32_t& v, std::string& err) {
    if (!l.more() || !parse_u32(l.peek(), v))
        return l.fail(err, std::string("expected a number after ") + what);
    ++l.pos;
    return true;
}

// Colon, comma, parentheses and the double quote are not allowed in names. st_items and
// take_segment depend on that when they split a word at ':' or '('.
bool valid_name(const std::string& s) {
    if (s.empty() || s.size() > 16 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("+-*/?'#%&@_", c))
            return false;
    return true;
}

// Names are stored in upper case so that later comparisons with == and the resolver's map lookups
// ignore case without further work.
std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool take_name(Line& l, const char* what, std::string& name, std::string& err) {
    if (!l.more())
        return l.fail(err, std::string("missing ") + what);
    if (l.words[l.pos].quoted || !valid_name(l.peek()))
        return l.fail(err, std::string("bad ") + what + " \"" + l.peek() +
                               "\" (a letter, then letters, digits or + - * / ? ' # % & @ _; at most 16)");
    name = upper(l.peek());
    ++l.pos;
    return true;
}

// "none" is a real entry, not the lack of one: zvdb_set_access returns the first entry it matches,
// so "none" on a set overrides a wider grant from a user line.
bool take_access(Line& l, ZvAccess& a, std::string& err) {
    if (l.next_is("read"))
        a = ZvAccess::Read;
    else if (l.next_is("write"))
        a = ZvAccess::Write;
    else if (l.next_is("none"))
        a = ZvAccess::None;
    else
        return l.fail(err, "expected read, write or none");
    ++l.pos;
    return true;
}

bool take_user(Line& l, std::vector<ZvUserAccess>& list, std::string& err) {
    ZvUserAccess ua;
    // "*" needs its own branch because valid_name wants a letter first and would refuse it.
    if (l.more() && l.peek() == "*") {
        ua.user = "*";
        ++l.pos;
    } else if (!take_name(l, "user name", ua.user, err))
        return false;
    if (!take_access(l, ua.access, err))
        return false;
    // The check covers this list alone. The same user may stand once in each set's access list and
    // once more in the schema-wide one.
    for (const ZvUserAccess& u : list)
        if (u.user == ua.user)
            return l.fail(err, "access of " + ua.user + " given twice");
    list.push_back(ua);
    return true;
}

// "NAME" or "NAME(offset,length)"
bool take_segment(Line& l, ZvSegText& seg, std::string& err) {
    if (!l.more())
        return l.fail(err, "missing segment item");
    std::string w = l.peek();
    seg.line = l.line();
    size_t paren = w.find('(');
    // Without a parenthesis paren is npos, and substr then returns the whole word as the name.
    std::string name = w.substr(0, paren);
    if (!valid_name(name))
        return l.fail(err, "bad segment \"" + w + "\" (ITEM or ITEM(offset,length))");
    seg.item = upper(name);
    if (paren != std::string::npos) {
        // For "ABC(4,8)" paren is 3, comma is 5 and the size is 8, so the offset is the 1
        // character from 4 and the length the 8 - 5 - 2 = 1 character from 6. Blanks split words,
        // so "ABC(4, 8)" arrives as two words and is refused.
        size_t comma = w.find(',', paren);
        uint32_t off = 0, len = 0;
        // The comma test must come first because the substr calls after it compute with comma. The
        // 0xFFFF limits keep both values in int range, and so is their sum in Resolver::segment,
        // at most 131070.
        if (comma == std::string::npos || w.back() != ')' ||
            !parse_u32(w.substr(paren + 1, comma - paren - 1), off) ||
            !parse_u32(w.substr(comma + 1, w.size() - comma - 2), len) || off > 0xFFFF || len > 0xFFFF)
            return l.fail(err, "bad segment \"" + w + "\" (ITEM or ITEM(offset,length))");
        seg.offset = static_cast<int>(off);
        seg.length = static_cast<int>(len);
    }
    ++l.pos;
    return true;
}

// Takes every word up to the end of the line, so "on" has to be the last clause of a statement. A
// word such as "value" after it is read as an item name.
bool take_segments(Line& l, std::vector<ZvSegText>& segs, std::string& err) {
    while (l.more()) {
        ZvSegText s;
        if (!take_segment(l, s, err))
            return false;
        segs.push_back(s);
    }
    if (segs.empty())
        return l.fail(err, "no segments after \"on\"");
    if (segs.size() > 8)
        return l.fail(err, "more than 8 segments");
    return true;
}

// Item type in IMAGE units: [count]LETTER length, e.g. X20, I2, 12P8.
bool take_type(Line& l, ZvItem& it, std::string& err) {
    if (!l.more())
        return l.fail(err, "missing item type");
    const std::string w = l.peek();
    size_t i = 0;
    while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])))
        ++i;
    uint32_t count = 1, len = 0;
    // The test i >= w.size() has to precede substr(i + 1), which throws when its start lies beyond
    // the end, as it would for "20" with no letter. In "12P8" i is 2, which gives count 12, letter
    // P and length 8.
    if ((i > 0 && !parse_u32(w.substr(0, i), count)) || i >= w.size() || !parse_u32(w.substr(i + 1), len))
        return l.fail(err, "bad item type \"" + w + "\" (e.g. X20, I2, 12P8)");
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(w[i])));
    if (count < 1 || count > 255)
        return l.fail(err, "array count must be 1 to 255");
    if (len < 1 || len > 8192)
        return l.fail(err, "item length must be 1 to 8192");
    // size becomes the bytes of one element, whatever unit the letter counts in: bytes for X, U, B
    // and Z, halfwords of 2 bytes for I, J, K and E, and half-byte digits for P. So I2 is 4 bytes
    // and P8 is 4 bytes, and 12P8 takes 48 bytes in a record.
    uint32_t size = 0;
    switch (t) {
    case 'X':
    case 'U':
    case 'B':
    case 'Z':
        size = len;
        break;
    case 'I':
    case 'J':
    case 'K':
        if (len != 1 && len != 2 && len != 4)
            return l.fail(err, "integer length must be 1, 2 or 4 halfwords");
        size = 2 * len;
        break;
    case 'E':
        if (len != 2 && len != 4)
            return l.fail(err, "real length must be 2 or 4 halfwords");
        size = 2 * len;
        break;
    case 'P':
        if (len % 2)
            return l.fail(err, "packed length must be an even number of digits");
        size = len / 2;
        break;
    default:
        return l.fail(err, std::string("unknown item type letter ") + w[i] + " (B, E, I, J, K, P, U, X, Z)");
    }
    it.type = t == 'J' ? 'I' : t;
    it.count = static_cast<int>(count);
    it.size = static_cast<int>(size);
    ++l.pos;
    return true;
}

// In the last branch of a clause loop a word is known to be left, so there this call fails and
// names that word. After a complete statement it succeeds when the line is used up.
bool no_more(const Line& l, std::string& err) {
    return l.more() ? l.fail(err, "unexpected \"" + l.peek() + "\"") : true;
}

// ---- statements ----

bool st_item(Line& l, ZvSchemaText& s, std::string& err) {
    ZvItem it;
    it.line = l.line();
    if (!take_name(l, "item name", it.name, err) || !take_type(l, it, err))
        return false;
    // J is missing from the list because take_type has already turned it into I.
    bool numeric = std::strchr("IKEPZ", it.type) != nullptr;
    while (l.more()) {
        if (l.next_is("date")) {
            if (!numeric)
                return l.fail(err, "date needs a numeric item");
            it.flags |= 2;
            ++l.pos;
        } else if (l.next_is("scale")) {
            ++l.pos;
            uint32_t sc = 0;
            if (!take_u32(l, "scale", sc, err))
                return false;
            if (!numeric)
                return l.fail(err, "scale needs a numeric item");
            if (sc > 6)
                return l.fail(err, "scale must be 0 to 6");
            // The mask clears the date bit 2, the scale mark 4 and the three scale bits 0x70, so a
            // repeated scale replaces the earlier one. The scale is stored plus one: scale 2 gives
            // 4 | (3 << 4) = 0x34. The limit of 6 makes the largest stored value 7, which just
            // fills three bits.
            it.flags = (it.flags & ~0x76u) | 4u | ((sc + 1) << 4);
        } else if (l.next_is("flags")) {
            ++l.pos;
            uint32_t f = 0;
            if (!take_u32(l, "flags", f, err))
                return false;
            // Raw bits are added to those set by earlier clauses and cannot clear any. A scale
            // clause later on the line still resets the bits in its mask.
            it.flags |= f;
        } else {
            return no_more(l, err);
        }
    }
    for (const ZvItem& o : s.schema.items)
        if (o.name == it.name)
            return l.fail(err, "item " + it.name + " declared twice");
    s.schema.items.push_back(it);
    return true;
}

bool st_set(Line& l, ZvSchemaText& s, std::string& err) {
    ZvSetText st;
    st.set.line = l.line();
    if (!take_name(l, "set name", st.set.name, err))
        return false;
    if (l.next_is("manual") || l.next_is("m"))
        st.set.type = 'M';
    else if (l.next_is("automatic") || l.next_is("a"))
        st.set.type = 'A';
    else if (l.next_is("detail") || l.next_is("d"))
        st.set.type = 'D';
    else
        return l.fail(err, "expected set type manual, automatic or detail");
    ++l.pos;
    while (l.more()) {
        if (l.next_is("capacity")) {
            ++l.pos;
            if (!take_u32(l, "capacity", st.set.capacity, err))
                return false;
        } else if (l.next_is("value")) {
            ++l.pos;
            if (!take_u32(l, "value", st.set.value, err))
                return false;
        } else
            return no_more(l, err);
    }
    // From here on this set is s.sets.back(), the one parse_line hands to the set statements that
    // follow. A repeated set name is not noticed here but in Resolver::run.
    s.sets.push_back(std::move(st));
    return true;
}

// Several items lines for one set add up, and the order of the names becomes the order of the
// items in the set. In "QTY:5" the part after the colon is the value 5 and the name is cut back to
// QTY.
bool st_items(Line& l, ZvSetText& st, std::string& err) {
    if (!l.more())
        return l.fail(err, "items needs at least one item name");
    while (l.more()) {
        ZvSetItemText it;
        it.line = l.line();
        std::string w = l.peek();
        size_t colon = w.find(':');
        if (colon != std::string::npos) {
            if (!parse_u32(w.substr(colon + 1), it.value))
                return l.fail(err, "bad item value in \"" + w + "\"");
            w.resize(colon);
        }
        if (!valid_name(w))
            return l.fail(err, "bad item name \"" + w + "\"");
        it.name = upper(w);
        st.items.push_back(it);
        ++l.pos;
    }
    return true;
}

bool st_key(Line& l, ZvSetText& st, std::string& err) {
    // An empty key means that none was given yet, which works because take_name never stores an
    // empty name.
    if (!st.key.empty())
        return l.fail(err, "key given twice");
    st.key_line = l.line();
    return take_name(l, "key item", st.key, err) && no_more(l, err);
}

// The names are only stored. The master set may be declared further down, so they are looked up by
// Resolver::paths once the whole text has been read.
bool st_path(Line& l, ZvSetText& st, std::string& err) {
    ZvPathText p;
    p.line = l.line();
    if (!take_name(l, "search item", p.search, err))
        return false;
    if (!l.next_is("to"))
        return l.fail(err, "expected \"to MASTER\" after the search item");
    ++l.pos;
    if (!take_name(l, "master set", p.master, err))
        return false;
    while (l.more()) {
        if (l.next_is("sort")) {
            ++l.pos;
            if (!take_name(l, "sort item", p.sort, err))
                return false;
        } else if (l.next_is("value")) {
            ++l.pos;
            if (!take_u32(l, "value", p.value, err))
                return false;
        } else
            return no_more(l, err);
    }
    st.paths.push_back(p);
    return true;
}

// With "on" the line defines the index and also lists it for this set; without "on" it only lists
// an index that some set defines, perhaps a later one. The value belongs to this set's use, the
// attribute to the definition.
bool st_index(Line& l, ZvSetText& st, std::string& err) {
    ZvIndexText ix;
    ix.line = l.line();
    if (!take_name(l, "index name", ix.name, err))
        return false;
    while (l.more()) {
        if (l.next_is("nocase")) {
            ++l.pos;
            // Bits are combined with OR here and for "attribute", so the two clauses may come in
            // either order.
            ix.attribute |= 0x10;
        } else if (l.next_is("attribute")) {
            ++l.pos;
            uint32_t a = 0;
            if (!take_u32(l, "attribute", a, err))
                return false;
            ix.attribute |= a;
        } else if (l.next_is("value")) {
            ++l.pos;
            if (!take_u32(l, "value", ix.value, err))
                return false;
        } else if (l.next_is("on")) {
            ++l.pos;
            ix.defines = true;
            if (!take_segments(l, ix.segs, err))
                return false;
        } else
            return no_more(l, err);
    }
    if (!ix.defines && ix.attribute)
        return l.fail(err, "nocase and attribute belong to the index definition (with \"on\")");
    st.indexes.push_back(std::move(ix));
    return true;
}

bool st_fulltext(Line& l, ZvSetText& st, std::string& err) {
    ZvFtsText f;
    f.line = l.line();
    static const char* const clauses[] = {"on", "via", "longest", "shortest", "value", "extra"};
    bool is_clause = false;
    // The name is optional, so the first word is taken as a name unless it is one of the clause
    // keywords. A new clause must be added to this list as well, or its keyword would be read as
    // the field name.
    for (const char* c : clauses)
        is_clause = is_clause || l.next_is(c);
    if (l.more() && !is_clause && !take_name(l, "full-text field name", f.name, err))
        return false;
    bool have_segs = false;
    while (l.more()) {
        if (l.next_is("via")) {
            ++l.pos;
            if (!take_name(l, "master set", f.via, err))
                return false;
        } else if (l.next_is("longest")) {
            // longest and shortest are other spellings of value numbers 2 and 3: "shortest 4" and
            // "value 3 4" both store 4 in values[2]. Whichever comes last on the line wins.
            ++l.pos;
            if (!take_u32(l, "longest", f.values[1], err))
                return false;
        } else if (l.next_is("shortest")) {
            ++l.pos;
            if (!take_u32(l, "shortest", f.values[2], err))
                return false;
        } else if (l.next_is("extra")) {
            ++l.pos;
            if (!take_u32(l, "extra", f.extra, err))
                return false;
        } else if (l.next_is("value")) {
            ++l.pos;
            uint32_t k = 0;
            if (!take_u32(l, "value", k, err))
                return false;
            if (k < 1 || k > 8)
                return l.fail(err, "full-text value number must be 1 to 8");
            // k is checked before this use because k - 1 indexes the eight values.
            if (!take_u32(l, "value number", f.values[k - 1], err))
                return false;
        } else if (l.next_is("on")) {
            ++l.pos;
            have_segs = true;
            if (!take_segments(l, f.segs, err))
                return false;
        } else
            return no_more(l, err);
    }
    if (!have_segs)
        return l.fail(err, "full-text field needs \"on ITEM ...\"");
    st.fts.push_back(std::move(f));
    return true;
}

bool st_access(Line& l, ZvSetText& st, std::string& err) {
    return take_user(l, st.set.access, err) && no_more(l, err);
}

// Writes the same field as the capacity clause of the set line, so the later one wins. st_value
// does the same for value.
bool st_capacity(Line& l, ZvSetText& st, std::string& err) {
    return take_u32(l, "capacity", st.set.capacity, err) && no_more(l, err);
}

bool st_value(Line& l, ZvSetText& st, std::string& err) {
    return take_u32(l, "value", st.set.value, err) && no_more(l, err);
}

bool st_user(Line& l, ZvSchemaText& s, std::string& err) {
    return take_user(l, s.schema.users, err) && no_more(l, err);
}

bool st_attribute(Line& l, ZvSchemaText& s, std::string& err) {
    ZvAttribute a;
    if (!l.more() || l.words[l.pos].quoted)
        return l.fail(err, "missing attribute name");
    // An attribute name does not go through take_name: it keeps its case and may hold other
    // printable characters. That is why the duplicate check below uses same_word instead of ==.
    a.name = l.peek();
    ++l.pos;
    if (!take_u32(l, "attribute name", a.value, err))
        return false;
    if (l.more()) {
        if (!l.words[l.pos].quoted)
            return l.fail(err, "attribute text must be in double quotes");
        a.text = l.peek();
        ++l.pos;
    }
    for (unsigned char c : a.name + a.text)
        if (c < 0x20 || c > 0x7E)
            return l.fail(err, "attribute name and text must be printable ASCII");
    for (const ZvAttribute& o : s.schema.attributes)
        if (same_word(o.name, a.name.c_str()))
            return l.fail(err, "attribute " + a.name + " given twice");
    s.schema.attributes.push_back(a);
    // The attribute is already stored when extra words are found, but this does no harm: a failure
    // ends the parse and s is dropped.
    return no_more(l, err);
}

bool st_root_value(Line& l, ZvSchemaText& s, std::string& err) {
    return take_u32(l, "root-value", s.schema.root_value, err) && no_more(l, err);
}

// These handlers get the whole schema text, while those of SetStatement get only the current set.
// A new statement needs a handler and a row in the matching table.
struct TopStatement {
    const char* keyword;
    bool (*run)(Line&, ZvSchemaText&, std::string&);
};
const TopStatement kTopStatements[] = {
    {"item", st_item},
    {"set", st_set},
    {"user", st_user},
    {"attribute", st_attribute},
    {"root-value", st_root_value},
};

struct SetStatement {
    const char* keyword;
    bool (*run)(Line&, ZvSetText&, std::string&);
};
const SetStatement kSetStatements[] = {
    {"items", st_items},       {"key", st_key},       {"path", st_path},         {"index", st_index},
    {"fulltext", st_fulltext}, {"access", st_access}, {"capacity", st_capacity}, {"value", st_value},
};

// Needs at least one word; zvdb_parse_schema skips empty lines before calling. Top statements are
// tried first and do not close the current set, so a "user" line between two set statements leaves
// both with the same set.
bool parse_line(Line& l, ZvSchemaText& s, std::string& err) {
    const Word& kw = l.words[0];
    if (!kw.quoted) {
        for (const TopStatement& t : kTopStatements)
            if (same_word(kw.text, t.keyword))
                return t.run(l, s, err);
        for (const SetStatement& t : kSetStatements) {
            if (!same_word(kw.text, t.keyword))
                continue;
            // back() on an empty vector is undefined, so this check must stay ahead of the call.
            if (s.sets.empty())
                return l.fail(err, "\"" + kw.text + "\" outside a set (write a \"set\" line first)");
            return t.run(l, s.sets.back(), err);
        }
    }
    return l.fail(err, "unknown statement \"" + kw.text + "\"");
}

} // namespace

// The resolver uses this too, so errors from both stages look alike, for example "stock.txt:12: no
// sets declared".
std::string zvdb_schema_error(const std::string& file, int line, const std::string& reason) {
    return file + ":" + std::to_string(line) + ": " + reason;
}

// Stops at the first error. out is not touched until every line has parsed, since the statements
// collect into the local s.
bool zvdb_parse_schema(const std::string& text, const std::string& file, ZvSchema& out, std::string& err) {
    ZvSchemaText s;
    std::istringstream in(text);
    std::string src;
    int n = 0;
    while (std::getline(in, src)) {
        Line l(file, ++n);
        // parse_u32 and same_word work on C strings, which end at a NUL, so a word holding one
        // could pass with its tail unread.
        if (src.find('\0') != std::string::npos)
            return l.fail(err, "NUL byte in schema text");
        if (!split_words(src, l, err))
            return false;
        if (l.words.empty())
            continue;
        if (!parse_line(l, s, err))
            return false;
    }
    // Checks that need the whole text happen here. Empty text also gets this far and fails with
    // "no items declared".
    return zvdb_resolve_schema(s, file, out, err);
}

bool zvdb_read_schema(const std::string& path, ZvSchema& out, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = path + ": cannot open schema file";
        return false;
    }
    std::ostringstream ss;
    // An empty file inserts nothing and sets the stream's fail bit, but str() still returns an
    // empty string, which the parser then rejects.
    ss << f.rdbuf();
    return zvdb_parse_schema(ss.str(), path, out, err);
}
