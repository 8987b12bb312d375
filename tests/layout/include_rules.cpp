// The include-rule checker (see include_rules.h).
#include "include_rules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "tree_files.h"

namespace fs = std::filesystem;

namespace layout {

namespace {

// Roots the compiler searches for "module/header.h", in its order.
const char* const kIncludeRoots[] = {"src", "tools", "tests"};

// Grammar files (.y, .l) count as sources because their C parts hold #include lines too. The
// extension must match exactly, case included.
bool is_source(const fs::path& p) {
    static const char* const kExt[] = {".c", ".cc", ".cpp", ".h", ".hpp", ".y", ".l"};
    const std::string ext = p.extension().string();
    return std::any_of(std::begin(kExt), std::end(kExt), [&](const char* e) { return ext == e; });
}

// True only for a path strictly inside folder. The '/' test keeps "src/engine2/a.h" out of
// "src/engine", and the size test, made first, keeps path[folder.size()] within the string.
bool under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The rule whose folder holds path (relative to the root), the deepest folder winning.
const ModuleRule* owner_by_folder(const std::string& path, const std::vector<ModuleRule>& rules) {
    // The result points into rules, and callers compare it by address with their own rule. They
    // must therefore pass the same vector throughout, and it must not grow meanwhile.
    const ModuleRule* best = nullptr;
    for (const auto& r : rules)
        if (under(path, r.folder) && (!best || r.folder.size() > best->folder.size()))
            best = &r;
    return best;
}

// The rule a header path as written ("engine/util/qstatus.h") names, the longest name winning.
const ModuleRule* owner_by_name(const std::string& include, const std::vector<ModuleRule>& rules) {
    // With modules "engine" and "engine/util", the include "engine/util/qstatus.h" matches both
    // names and the longer one is returned.
    const ModuleRule* best = nullptr;
    for (const auto& r : rules)
        if (under(include, r.name) && (!best || r.name.size() > best->name.size()))
            best = &r;
    return best;
}

// Both sides are made canonical first, so an include written with ".." or reached through a
// symbolic link gets the path of the real file, which the folder rules can then match.
std::string relative_to(const fs::path& p, const fs::path& root) {
    return fs::relative(fs::weakly_canonical(p), fs::weakly_canonical(root)).generic_string();
}

// The included file relative to the root, or empty when no such file exists (generated headers).
std::string resolve(const fs::path& root, const fs::path& including_dir, const std::string& include) {
    // The error_code overload makes a missing candidate read as false instead of throwing. The
    // including file's own folder is tried before the roots, as compilers do for quoted includes,
    // and the first hit wins.
    std::error_code ec;
    if (fs::is_regular_file(including_dir / include, ec))
        return relative_to(including_dir / include, root);
    for (const char* r : kIncludeRoots)
        if (fs::is_regular_file(root / r / include, ec))
            return relative_to(root / r / include, root);
    return {};
}

// The path of a file of one of the include roots as it is included ("src/a/b.h" -> "a/b.h").
std::string include_form(const std::string& path) {
    // The extra 1 drops the slash after the root. A path outside the three roots, such as
    // "examples/a.h", comes back unchanged.
    for (const char* r : kIncludeRoots)
        if (under(path, r))
            return path.substr(std::string(r).size() + 1);
    return path;
}

// An empty list prints as "-", the same mark the rule table uses for "nothing".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out.empty() ? "-" : out;
}

// Appends one violation for each quoted include of file that own does not allow. Lines are matched
// as text without preprocessing, so an include in a disabled #if branch counts as well, while
// includes in angle brackets are ignored.
void check_file(const fs::path& root, const fs::path& file, const ModuleRule& own,
                const std::vector<ModuleRule>& rules, std::vector<Violation>& out) {
    // The raw string needs its "re" delimiter because the pattern itself contains )" and would
    // otherwise end there.
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(file);
    std::string text;
    int line_no = 0;
    const std::string rel = relative_to(file, root);
    while (std::getline(in, text)) {
        ++line_no;
        std::smatch m;
        if (!std::regex_search(text, m, kInclude))
            continue;
        const std::string include = m[1].str();
        const std::string target = resolve(root, file.parent_path(), include);
        // An existing file belongs to the module whose folder holds it. Only when no file is found
        // does the name as written decide.
        const ModuleRule* to =
            target.empty() ? owner_by_name(include, rules) : owner_by_folder(target, rules);
        const std::string form = target.empty() ? include : include_form(target);
        if (to == &own)
            continue;
        if (to == nullptr && target.empty())
            continue; // a generated header of the file's own folder ("parser.h" next to its grammar)
        // Permission is direct, not inherited: if a may include b and b may include c, a still has
        // to list c itself. Nor does listing "engine" allow "engine/util" when that is a module of
        // its own.
        if (to != nullptr && std::find(own.modules.begin(), own.modules.end(), to->name) != own.modules.end())
            continue;
        // Single-header exceptions are compared in include form, so "../util/x.h" in
        // src/engine/a.cpp is looked up as "util/x.h".
        if (std::find(own.headers.begin(), own.headers.end(), form) != own.headers.end())
            continue;
        Violation v;
        v.file = rel;
        v.line = line_no;
        v.include = include;
        v.why = own.name + " may not include " + (to ? "module " + to->name : "files outside every module") +
                " (it may include: " + join(own.modules) +
                (own.headers.empty() ? "" : " and the headers " + join(own.headers)) + ")";
        out.push_back(v);
    }
}

} // namespace

// Each row reads: name, folder, then the modules and headers it may include. Problems are added to
// errors and parsing goes on, so one run reports them all; the returned rules are complete only if
// errors gained nothing.
std::vector<ModuleRule> parse_rules(const std::string& text, std::vector<std::string>& errors) {
    std::vector<ModuleRule> rules;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        // Three words are the minimum, so a module that may include nothing must say so with "-".
        if (w.size() < 3) {
            errors.push_back("line " + std::to_string(line_no) +
                             ": want a name, a folder and what it may include");
            continue;
        }
        ModuleRule r;
        r.name = w[0];
        r.folder = w[1];
        for (std::size_t i = 2; i < w.size(); ++i) {
            if (w[i] == "-")
                continue;
            // A dot alone tells a header from a module: "engine/util/qstatus.h" goes to headers,
            // "engine/util" to modules. A module name with a dot could therefore never be allowed.
            const bool header = w[i].find('.') != std::string::npos;
            (header ? r.headers : r.modules).push_back(w[i]);
        }
        // A repeated row is reported but still kept. On equal lengths the owner lookups prefer the
        // earlier row.
        for (const auto& other : rules)
            if (other.name == r.name || other.folder == r.folder)
                errors.push_back("line " + std::to_string(line_no) + ": module " + r.name + " or folder " +
                                 r.folder + " named twice");
        rules.push_back(r);
    }
    // Names are checked only after all rows are read, so a row may refer to a module defined
    // further down.
    for (const auto& r : rules) {
        for (const auto& m : r.modules)
            if (std::none_of(rules.begin(), rules.end(), [&](const ModuleRule& o) { return o.name == m; }))
                errors.push_back(r.name + " may include " + m + ", which is no module of the table");
        for (const auto& h : r.headers)
            if (owner_by_name(h, rules) == nullptr)
                errors.push_back(r.name + " may include the header " + h + ", which lies in no module");
    }
    return rules;
}

// A file below nested module folders is met once for each enclosing rule, but the owner test lets
// just one of those visits check it.
std::vector<Violation> check_tree(const std::string& root, const std::vector<ModuleRule>& rules) {
    std::vector<Violation> out;
    for (const auto& r : rules) {
        for_each_file(root, r.folder, is_source, [&](const fs::path& path) {
            // A file of a nested module's folder is checked under that module's rule.
            if (owner_by_folder(relative_to(path, root), rules) == &r)
                check_file(root, path, r, rules, out);
        });
    }
    // Ordering by file and then line makes the report independent of the order of the rules and of
    // the folder walk.
    std::sort(out.begin(), out.end(), [](const Violation& a, const Violation& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return out;
}

// Complements check_tree, which walks only the folders named in the table and so never sees a file
// that lies outside them all.
std::vector<Violation> unowned_files(const std::string& root, const std::vector<ModuleRule>& rules) {
    std::vector<Violation> out;
    for (const char* top : {"src", "tools", "examples", "bench"}) {
        for_each_file(root, top, is_source, [&](const fs::path& path) {
            const std::string rel = relative_to(path, root);
            if (owner_by_folder(rel, rules) == nullptr)
                out.push_back(Violation{rel, 0, "", "lies in no module folder of the table"});
        });
    }
    std::sort(out.begin(), out.end(), [](const Violation& a, const Violation& b) { return a.file < b.file; });
    return out;
}

// Returns the first cycle found, with its starting module repeated at the end, or an empty list if
// there is none.
std::vector<std::string> module_cycle(const std::vector<ModuleRule>& rules) {
    // Depth-first over the allowed modules: 0 unseen, 1 on the current path, 2 done.
    std::vector<int> state(rules.size(), 0);
    std::vector<std::string> path;
    auto index_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].name == name)
                return static_cast<int>(i);
        return -1;
    };
    std::function<bool(std::size_t)> visit = [&](std::size_t i) {
        state[i] = 1;
        path.push_back(rules[i].name);
        for (const auto& m : rules[i].modules) {
            const int j = index_of(m);
            // A name that is not in the table has no rule to follow; parse_rules has already
            // reported it.
            if (j < 0)
                continue;
            // Reaching a module on the current path closes a cycle. With path a, b, c and c
            // allowing b, the part before b is cut and b is appended, giving b, c, b. A module
            // that lists itself gives a, a.
            if (state[static_cast<std::size_t>(j)] == 1) {
                path.erase(path.begin(), std::find(path.begin(), path.end(), m));
                path.push_back(m);
                return true;
            }
            if (state[static_cast<std::size_t>(j)] == 0 && visit(static_cast<std::size_t>(j)))
                return true;
        }
        // Done modules are not entered again: everything reachable from them was searched without
        // finding a cycle. Popping the name keeps path equal to the chain of open visits.
        state[i] = 2;
        path.pop_back();
        return false;
    };
    // Every unseen module serves as a start, since some may not be reachable from the first. A
    // visit that finds nothing leaves path empty for the next.
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (state[i] == 0 && visit(i))
            return path;
    return {};
}

// An empty include marks a violation of the whole file, whose line is 0 and is left out.
std::string describe(const Violation& v) {
    if (v.include.empty())
        return v.file + ": " + v.why;
    return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.include + "\": " + v.why;
}

} // namespace layout
