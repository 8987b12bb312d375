// The include-rule checker: reads the module table (docs/module_rules.txt) and lists every include
// in the source tree that leaves its module for one the table does not allow, and every source file
// that lies in no module's folder. Used by the layout tests; plain functions, any thread.
#pragma once

#include <string>
#include <vector>

namespace layout {

struct ModuleRule {
    std::string name;                 // "engine/util": how its headers are included
    std::string folder;               // "src/engine/util", relative to the source root
    std::vector<std::string> modules; // other modules it may include
    std::vector<std::string> headers; // single headers of other modules it may include
};

// Parses the table text. Blank lines and '#' comments are skipped; an error (bad line, a module
// named twice, an allowed name that is no module) is appended to errors.
std::vector<ModuleRule> parse_rules(const std::string& text, std::vector<std::string>& errors);

// One include the table forbids, or one file outside every module folder (include empty).
struct Violation {
    std::string file; // relative to the source root
    int line = 0;
    std::string include;
    std::string why;
};

// Walks the folders of every rule below root (one source tree) and checks each C/C++ source,
// header and grammar file. An include is resolved the way the compiler does (next to the file,
// then src/, tools/, tests/); one that resolves to no file (a generated header) belongs to the
// module its path names.
std::vector<Violation> check_tree(const std::string& root, const std::vector<ModuleRule>& rules);

// Source files in src/, tools/, examples/ and bench/ that lie in no module's folder.
std::vector<Violation> unowned_files(const std::string& root, const std::vector<ModuleRule>& rules);

// A ring of modules that may include each other by name ("a b a": a may include b, b may include
// a), the first one found; empty when the table orders its modules. Single allowed headers are
// hooks and take no part.
std::vector<std::string> module_cycle(const std::vector<ModuleRule>& rules);

std::string describe(const Violation& v);

} // namespace layout
