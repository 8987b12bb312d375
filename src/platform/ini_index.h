// The index of the sections of an ini text: where the first header of each name starts and its
// line number, with the line count at the text's end, as bytes that can be handed to another
// process (a memory file) and searched in place. A search touches a few of its pages whatever the
// size of the text, where a walk to a section near the end of a large file touches every page of
// it. The reader builds an index from the same walk it uses to find a section (Ini::Index) and
// uses one only for the text it was built from (Ini::UseIndex).
//
// Threads: any; an index is read-only once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ini_index {

// Where a header line starts (byte offset in the text) and its number (from 1); at the text's
// end: its size and the line numbers a walk to the end leaves (last read, next).
struct Place {
    uint32_t offset = 0;
    int32_t line = 0;
    int32_t next_line = 0;
};

class Writer {
  public:
    // A header named name (upper-cased); a name added before keeps its first place.
    void Add(std::string_view name, uint32_t offset, int32_t line);
    // The index of a text of text_size bytes whose walk to the end leaves end's line numbers.
    std::string Finish(uint32_t text_size, const Place& end) const;

  private:
    // Each name's first header: its offset and line.
    std::unordered_map<std::string, std::pair<uint32_t, int32_t>> headers_;
};

// Searches an index of a text of text_size bytes for name (upper-cased): 0 found (*place), 1 no
// such header (*place: the end), -1 when the bytes are no index of such a text (or damaged).
int Find(const void* bytes, std::size_t len, std::size_t text_size, std::string_view name, Place* place);

} // namespace ini_index
