// zvdbsrv full-text word index for one field (see ftindex.h).
#include "zvdbsrv/ftindex.h"

#include <algorithm>

#include "zvdbsrv/letters.h"

// Splits text for ZvFtIndex::set_record, which turns the words into index entries. Folding to
// upper case here and in zv_ft_parse_term is what lets match compare plain bytes, so both must use
// the same letters. Words are appended to out, so one vector can collect several texts.
void zv_ft_split(const uint8_t* text, size_t n, size_t shortest, size_t longest,
                 std::vector<std::string>& out) {
    std::string word;
    // One step past the end reads as a space, which closes a word that runs up to the last byte.
    for (size_t i = 0; i <= n; ++i) {
        const unsigned char ch = i < n ? text[i] : ' ';
        if (zv_is_word_char(ch)) {
            word += static_cast<char>(zv_upper(ch));
            continue;
        }
        // A word of unsuitable length is dropped whole, not cut to fit.
        if (!word.empty() && word.size() >= shortest && word.size() <= longest)
            out.push_back(word);
        word.clear();
    }
}

// Strips at most one mark from each end, so "@data@" gives DATA with both flags set. A second
// mark, or one inside the word, fails the letter check below.
bool zv_ft_parse_term(const std::string& text, ZvFtTerm& out) {
    out = ZvFtTerm{};
    size_t begin = 0, end = text.size();
    if (begin < end && text[begin] == ZV_FT_TRUNCATION) {
        out.any_before = true;
        ++begin;
    }
    // For a lone "@" the first test has already moved begin to end, so the mark is not counted
    // twice and the empty word makes the term invalid.
    if (begin < end && text[end - 1] == ZV_FT_TRUNCATION) {
        out.any_after = true;
        --end;
    }
    for (size_t i = begin; i < end; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (!zv_is_word_char(ch))
            return false; // marks only at the ends, words only
        out.word += static_cast<char>(zv_upper(ch));
    }
    return !out.word.empty();
}

// The old words go first, because a word missing from the new text would otherwise still lead to
// this record. words_ and owned_ mirror each other: a record is in a word's set exactly when that
// word is in the record's list.
void ZvFtIndex::set_record(uint32_t recno, const std::vector<std::string>& segment_texts) {
    drop_record(recno);
    std::vector<std::string> words;
    for (const std::string& t : segment_texts)
        zv_ft_split(reinterpret_cast<const uint8_t*>(t.data()), t.size(), shortest_, longest_, words);
    // Sorting brings duplicates together, which unique needs in order to remove them all.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    if (words.empty())
        return;
    for (const std::string& w : words)
        words_[w].insert(recno);
    // The move empties words, so it has to follow the loop that reads them.
    owned_[recno] = std::move(words);
}

// owned_ names the words to visit, which spares a walk through the whole map. An unknown record is
// ignored.
void ZvFtIndex::drop_record(uint32_t recno) {
    auto it = owned_.find(recno);
    if (it == owned_.end())
        return;
    for (const std::string& w : it->second) {
        auto at = words_.find(w);
        if (at == words_.end())
            continue;
        at->second.erase(recno);
        // Dropping words without records keeps word_count right and the scans in match short.
        if (at->second.empty())
            words_.erase(at);
    }
    owned_.erase(it);
}

// Hits are gathered in a set because one record can hold several matching words; it also yields
// the ascending order that the query's set operations rely on.
std::vector<uint32_t> ZvFtIndex::match(const ZvFtTerm& term) const {
    std::set<uint32_t> hits;
    if (!term.any_before && !term.any_after) {
        auto at = words_.find(term.word);
        if (at != words_.end())
            hits = at->second;
    } else if (!term.any_before) {
        // Words that begin with the term sit together from its place in the sorted map.
        for (auto at = words_.lower_bound(term.word);
             at != words_.end() && at->first.compare(0, term.word.size(), term.word) == 0; ++at)
            hits.insert(at->second.begin(), at->second.end());
    } else {
        // With a leading mark the sorted order is no help, so every word is tested: anywhere in
        // the word if there is a trailing mark too, otherwise at its end. The size test keeps the
        // subtraction from wrapping.
        for (const auto& [w, recs] : words_) {
            const bool ok =
                term.any_after ? w.find(term.word) != std::string::npos
                               : w.size() >= term.word.size() &&
                                     w.compare(w.size() - term.word.size(), term.word.size(), term.word) == 0;
            if (ok)
                hits.insert(recs.begin(), recs.end());
        }
    }
    return std::vector<uint32_t>(hits.begin(), hits.end());
}
