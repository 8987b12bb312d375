// The header-comment checker: every header under src/ and tools/ opens with a comment that says
// what its module is for and carries a "Threads:" line saying who may call it from which threads.
// Used by the layout tests; plain functions, any thread.
#pragma once

#include <string>
#include <vector>

#include "include_rules.h"

namespace layout {

// The comment a header opens with (blank lines before it skipped): its "//" lines, or a "/* */"
// block, as text without the comment marks; empty when the header opens with code.
std::string leading_comment(const std::string& text);

// What is wrong with a header's leading comment: "" when it says what the header is for and holds
// "Threads:", else the fault.
std::string header_comment_fault(const std::string& text);

// Headers (.h, .hpp) under src/ and tools/ of root whose leading comment is missing, says nothing
// but its thread rule, or has no "Threads:" line; sorted by path.
std::vector<Violation> headers_without_threads(const std::string& root);

} // namespace layout
