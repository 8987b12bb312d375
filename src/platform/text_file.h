// A text file read line by line through the C library: no stream and so no locale, which a
// program that reads a small file at every start would otherwise set up each time.
//
// Threads: any.
#pragma once

#include <functional>
#include <string>

// Calls take with each line of the file at path, without its line end ('\n'; a last line without
// one counts too), until take returns false. false when the file cannot be opened (errno says
// why).
bool platform_read_lines(const char* path, const std::function<bool(const std::string&)>& take);
