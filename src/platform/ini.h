// Ini: the reader of ini-style text files shared by the server (main, data-source and user files)
// and the drivers (their own settings file). Section headers "[name]", entry lines "name = value",
// comment lines starting with ';' or '#'; blanks before any of them do not count, a UTF-8
// byte-order mark at the head of the file is skipped. A value ends at a comment, which opens with
// ';' or '#' after a blank, unless quoted: a quoted value runs to its closing quote. A line longer
// than MAX_LINE characters is never split: the walks skip it and NextLine reports it, as it
// reports a ';' or '#' glued to a value, text after a closing quote and a NUL byte, which the
// walks take as they stand. A file is read whole at its open (at most MAX_FILE bytes) and again at
// a rewind when its size or times changed since, so an edit counts from the next FindSection on
// and the walks and their put-backs cost no system call; a file sealed against writing, shrinking
// and growing (a memory file, such as the server's checked copies) is mapped read-only at its open
// instead, never copied. Files are addressed by small handles; at most
// eight are open at a time. Failures set errno and a process-wide last-error record (errno, this
// module's name, the number of the failing check); the server turns that record into a trace line
// with its own Ini::CheckError (server/config/ini_check.h), since this layer sits below the trace
// facility.
//
// Results: 0 success (found), 1 not found or end, -1 error.
// Names of sections and entries are handed out upper-cased (ASCII); values unchanged.
//
// Threads: none. One handle table and one error record per process, used by one thread at a time.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace Ini {

// Most files open at once.
constexpr int MAX_OPEN = 8;

// Longest line, in characters without its line end.
constexpr int MAX_LINE = 1023;

// Largest file read, in bytes; a larger one fails to open with EFBIG.
constexpr long MAX_FILE = 64L * 1024 * 1024;

// What a line is (NextLine).
enum class LineKind {
    Blank,
    Comment,
    Header,         // "[name]", blanks and a comment may follow
    Entry,          // "name = value"
    OpenQuote,      // an entry whose quoted value has no closing quote (the walk takes it to the end)
    GluedComment,   // an entry whose value is followed by ';' or '#' without a blank between (the
                    // walk takes the value up to it)
    TextAfterQuote, // an entry with text after its value's closing quote (the walk takes the value)
    Malformed,      // none of these: no '=', no name before it, a '[' without its ']' or with text after
    TooLong,        // more than MAX_LINE characters
    NulByte,        // a line holding a NUL byte (of any other kind up to it)
};

// The errno of Open for a path that is no regular file (a directory, a device, a FIFO): such a
// file is never read, since a device may never end and a FIFO may never deliver.
constexpr int NOT_REGULAR = EINVAL;

// Opens path for reading without waiting (a FIFO cannot hold the caller) and only when it is a
// regular file (a device such as /dev/zero would never end): the descriptor (close-on-exec), or -1
// with errno set (NOT_REGULAR, or the system's errno).
int OpenRegular(const char* path);

// Opens path, reads it whole and positions it after the header of section (any case); an empty
// section leaves the file at its start, a missing one at its end. Returns the handle
// (0..MAX_OPEN-1) or -1 (ENOSPC when every slot is taken, NOT_REGULAR, EFBIG for a file larger
// than MAX_FILE, the system's errno when the file cannot be opened or read).
int Open(const char* path, const char* section);

// Rewinds, then positions after the header of section: 0, or 1 (at the end) when there is none.
// An empty name only rewinds (0).
int FindSection(int handle, const char* section);

// Moves to the next section header and copies its name, upper-cased and cut to size - 1
// characters, into buf: 0, or 1 at the end of the file.
int NextSection(int handle, char* buf, int size);

// The next entry of the current section: name (upper-cased) and value, each cut to its buffer's
// size - 1 characters (0). At a section header the file is put back before it; that and the end
// of the file give 1.
int NextEntry(int handle, char* name, int name_size, char* value, int value_size);

// The next line of the file whatever it is: its kind and, for a header or an entry, its name
// (upper-cased, cut to name_size - 1) in name, else "" (0); 1 at the end of the file. Line()
// then gives its number. For checks that look at every line; the walks above skip what is no
// header or entry.
int NextLine(int handle, LineKind* kind, char* name, int name_size);

// The index of the sections of the open file (platform/ini_index.h), made by a walk through it:
// its bytes, or empty for a handle that is not open. The file is left at its start.
std::string Index(int handle);

// From now on an open of path that finds it sealed finds its sections through index (len bytes,
// made by Index from the same text and valid for as long as the process runs) instead of walking
// the text; an index that turns out not to fit the text is dropped and the text walked. A path
// given again takes the new index.
void UseIndex(const char* path, const void* index, std::size_t len);

// Closes the handle's file and frees its slot (0).
int Close(int handle);

// The number (from 1) of the line the handle read last: the entry or header just returned; 0
// before the first read or for a handle that is not open.
int Line(int handle);

} // namespace Ini

// Fields of the last-error record.
int ini_errno();
const char* ini_error_file();
int ini_error_line();
