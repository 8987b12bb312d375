// Fuzz entries of the report's text readers (libFuzzer signature; see fuzz_check.h): the text
// date and time parser of values and the connection texts of the session.
//
// Threads: one thread at a time (the calendar conversion returns a static broken-down time).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is a date or time text: the parser never reads past it, answers 0 or -1, and an
// accepted text gives seconds inside the calendar's range that come back unchanged through their
// timestamp text ("%Y-%m-%d %H:%M:%S"), which is accepted as well.
int fuzz_report_date_text(const uint8_t* data, size_t size);

// The first byte picks a reader, the rest is its text (for the key finder, the second byte gives
// the length of the key at the front): VREX_SERVER and database-name splits give parts of their
// text; the key finder matches any case, never a key with ';' or '=', and finds a key given as
// the first item; an accepted connection argument holds none of the characters its kind refuses;
// the traced specification holds no PWD item and leaves a specification without one unchanged.
int fuzz_report_session_texts(const uint8_t* data, size_t size);
