// zvdbsrv record storage: the full-text word list that request 3/29 walks.
//
// The list belongs to the set last read through a get of the open database: every distinct word
// of the set's full-text fields, upper-cased, in byte order. A word is a run of letters and
// digits; runs shorter than the field's shortest or longer than its longest word are left out.
#include <algorithm>
#include <set>

#include "zvdbsrv/letters.h"
#include "zvdbsrv/store_impl.h"

namespace {

void collect_words(const ZvStore::Impl& im, int set, std::set<std::string>& out) {
    const ZvSet& def = im.def(set);
    const ZvSetData& d = im.sets[set];
    for (const ZvSlot& s : d.slots) {
        if (!s.used)
            continue;
        for (const ZvFtsField& f : def.fts) {
            for (const ZvSegment& seg : f.segs) {
                // Segments name an item of the schema; find its place in this set's record.
                auto at = std::find(def.items.begin(), def.items.end(), seg.item);
                if (at == def.items.end())
                    continue;
                const size_t pos = static_cast<size_t>(at - def.items.begin());
                const size_t begin = static_cast<size_t>(d.offsets[pos]) + static_cast<size_t>(seg.offset);
                const size_t end = std::min(begin + static_cast<size_t>(seg.length),
                                            static_cast<size_t>(d.offsets[pos] + d.lengths[pos]));
                std::string word;
                for (size_t i = begin; i <= end; ++i) {
                    const unsigned char ch = i < end ? s.bytes[i] : ' ';
                    if (zv_is_word_char(ch)) {
                        word += static_cast<char>(zv_upper(ch));
                        continue;
                    }
                    if (!word.empty() && word.size() >= f.values[2] && word.size() <= f.values[1])
                        out.insert(word);
                    word.clear();
                }
            }
        }
    }
}

} // namespace

int32_t ZvStore::next_word(ZvCursor& cur, int mode, std::string& word) const {
    word.clear();
    if (mode != 1 && mode != 2)
        return IDB_BAD_MODE;
    if (cur.last_set < 0 || impl_->def(cur.last_set).fts.empty())
        return IDB_NO_ENTRY;
    if (cur.word_set != cur.last_set) {
        std::set<std::string> words;
        collect_words(*impl_, cur.last_set, words);
        cur.words.assign(words.begin(), words.end());
        cur.word_set = cur.last_set;
        cur.word_idx = -1;
    }
    const long n = static_cast<long>(cur.words.size());
    long next = mode == 1 ? cur.word_idx + 1 : (cur.word_idx < 0 ? n - 1 : cur.word_idx - 1);
    if (next < 0 || next >= n)
        return IDB_END_OF_FILE;
    cur.word_idx = next;
    word = cur.words[static_cast<size_t>(next)];
    return 0;
}
