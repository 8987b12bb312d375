// zvdbsrv data files: lines into records, files into the store (see dataload.h).
#include <fstream>

#include "zvdbsrv/dataload.h"

namespace {

// Splits at sep (when split is set), a backslash taking the next character as it stands. False on
// a trailing backslash.
bool split_escaped(const std::string& text, char sep, bool split, std::vector<std::string>& out) {
    // Starting with one empty element makes empty text one empty string, not an empty list. With
    // sep a comma, a\,b,c gives "a,b" and "c".
    out.assign(1, std::string());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size())
                return false;
            out.back() += text[i];
        } else if (split && text[i] == sep) {
            out.emplace_back();
        } else {
            out.back() += text[i];
        }
    }
    return true;
}

// Splits at sep outside escapes, keeping the escapes for the next level.
std::vector<std::string> split_keep(const std::string& text, char sep) {
    // Fields are cut before elements, so escapes have to survive this pass: a\|b|c gives a\|b and
    // c, and split_escaped later turns the first into a|b.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end fails this test and is kept as an ordinary character,
        // so split_escaped can still report it.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.back() += text[i];
            out.back() += text[++i];
        } else if (text[i] == sep) {
            out.emplace_back();
        } else {
            out.back() += text[i];
        }
    }
    return out;
}

} // namespace

std::string zv_data_file_name(const ZvSet& set) {
    return set.name + ".data";
}

// Walks the schema's items in order, with off as the running position in the record. The line is
// cut into fields, each field into elements, and each element is written by zv_encode_element.
bool zv_encode_record(const ZvSchema& schema, int set, const std::string& line, std::vector<uint8_t>& rec,
                      std::string& err) {
    const ZvSet& s = schema.sets[set];
    rec.assign(static_cast<size_t>(s.record_length), 0);
    const std::vector<std::string> fields = split_keep(line, '|');
    if (fields.size() > s.items.size()) {
        err = std::to_string(fields.size()) + " fields for " + std::to_string(s.items.size()) + " items";
        return false;
    }
    size_t off = 0;
    for (size_t i = 0; i < s.items.size(); ++i) {
        const ZvItem& it = schema.items[s.items[i]];
        std::vector<std::string> elems;
        // A comma separates only in array items; in an item with count 1 it is plain text, so
        // "Smith, John" stays one element. A field missing at the end of the line is treated as
        // empty text.
        if (!split_escaped(i < fields.size() ? fields[i] : std::string(), ',', it.count > 1, elems)) {
            err = "item " + it.name + ": backslash at the end";
            return false;
        }
        if (elems.size() > static_cast<size_t>(it.count)) {
            err = "item " + it.name + ": " + std::to_string(elems.size()) + " elements for " +
                  std::to_string(it.count);
            return false;
        }
        // Runs over the item's count, not over the elements given, so that off ends at the next
        // item. For three elements of 2 bytes, "5,7" writes 5, 7 and the empty value, and off
        // moves on by 6.
        for (int e = 0; e < it.count; ++e) {
            std::string why;
            const std::string& text =
                static_cast<size_t>(e) < elems.size() ? elems[static_cast<size_t>(e)] : std::string();
            if (!zv_encode_element(it, text, rec.data() + off, why)) {
                err = "item " + it.name + ": " + why;
                return false;
            }
            off += static_cast<size_t>(it.size);
        }
    }
    return true;
}

namespace {

bool load_set(const std::string& dir, const ZvSchema& schema, int set, ZvStore& store, std::string& err) {
    const std::string path = dir + "/" + zv_data_file_name(schema.sets[set]);
    std::ifstream in(path);
    if (!in)
        return true; // no file: the set starts empty
    // Tested after the open, so an automatic master without a file passes as an empty set.
    if (schema.sets[set].type == 'A') {
        err = path + ": automatic master entries come from their details; remove the file";
        return false;
    }
    ZvCursor cur = store.new_cursor();
    std::string line;
    std::vector<uint8_t> rec;
    uint32_t recno = 0, trailing_free = 0;
    for (int lineno = 1; std::getline(in, line); ++lineno) {
        // Files with CR LF line ends load too; a CR left in place would become part of the last
        // item and hide a "-" line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Blank and comment lines take no record number, but a "-" line does. Record numbers and
        // line numbers therefore drift apart, and messages give the line.
        ++recno;
        if (line == "-") {
            ++trailing_free;
            continue;
        }
        // Free slots before a record need no call of their own, because the put below names its
        // record number and so skips them.
        trailing_free = 0;
        std::string why;
        if (!zv_encode_record(schema, set, line, rec, why)) {
            err = path + ":" + std::to_string(lineno) + ": " + why;
            return false;
        }
        uint32_t got = 0;
        // The record number is set by the place in the file. The lines A, -, B, -, - put records
        // at 1 and 3 and leave two trailing slots for the loop at the end.
        const int32_t cond = store.put(cur, set, rec.data(), recno, got);
        if (cond != 0) {
            err = path + ":" + std::to_string(lineno) + ": refused with condition " + std::to_string(cond) +
                  (cond == ZV_COND_DUPLICATE                              ? " (duplicate key)"
                   : cond == IDB_NO_ENTRY                                 ? " (no master entry)"
                   : cond == ZV_COND_SET_FULL || cond == IDB_DIRECTED_END ? " (capacity)"
                                                                          : "");
            return false;
        }
    }
    // No later record follows these slots to push the numbering past them, so they are added one
    // by one.
    for (; trailing_free > 0; --trailing_free) {
        if (store.add_free_slot(set) != 0) {
            err = path + ": free record slots beyond the database's slot limit";
            return false;
        }
    }
    return true;
}

} // namespace

bool zv_load_data(const std::string& dir, const ZvSchema& schema, ZvStore& store, std::string& err) {
    // The type test stands before load_set, so each set is loaded in just one of the two passes,
    // in schema order within the pass. The first failure ends the load, with the earlier sets
    // already in the store.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t s = 0; s < schema.sets.size(); ++s)
            if ((schema.sets[s].type == 'D') == (pass == 1) &&
                !load_set(dir, schema, static_cast<int>(s), store, err))
                return false;
    return true;
}
