// zvdbsrv full-text word index: for one full-text field of one set, the records that hold each
// word, kept current as records are written, and answering single search terms.
//
// A word is a run of letters and digits (ASCII), upper-cased; runs shorter than the field's
// shortest or longer than its longest word are not indexed. This is the same rule as the word
// list of request 3/29, so the words a client lists are the words it can search.
//
// A search term is a word, upper-cased before the lookup, with optional truncation marks '@': a
// trailing '@' matches every word that begins with the term, a leading '@' every word that ends
// with it, both every word that contains it.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

inline constexpr char ZV_FT_TRUNCATION = '@';

// Appends the words of n bytes of text to out (duplicates included), in text order.
void zv_ft_split(const uint8_t* text, size_t n, size_t shortest, size_t longest,
                 std::vector<std::string>& out);

// A search term split into its word and its truncation marks. False when no word is left.
struct ZvFtTerm {
    std::string word;        // upper case, without marks
    bool any_before = false; // leading '@'
    bool any_after = false;  // trailing '@'
};
bool zv_ft_parse_term(const std::string& text, ZvFtTerm& out);

class ZvFtIndex {
  public:
    ZvFtIndex(size_t shortest, size_t longest) : shortest_(shortest), longest_(longest) {}

    size_t shortest() const { return shortest_; }
    size_t longest() const { return longest_; }

    // Replaces the words of a record by the words of its field text (the segments' bytes, each
    // segment a separate run of text).
    void set_record(uint32_t recno, const std::vector<std::string>& segment_texts);
    // Forgets a record.
    void drop_record(uint32_t recno);
    // Records that hold a word matching the term, ascending.
    std::vector<uint32_t> match(const ZvFtTerm& term) const;
    // Number of distinct words.
    size_t word_count() const { return words_.size(); }

  private:
    size_t shortest_, longest_;
    std::map<std::string, std::set<uint32_t>> words_;              // word -> records
    std::unordered_map<uint32_t, std::vector<std::string>> owned_; // record -> its distinct words
};
