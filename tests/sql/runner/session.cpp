// The databases of one case file (see session.h).
#include "runner/session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runner/generate.h"

namespace sql_runner {

namespace fs = std::filesystem;

namespace {

// Accepts a word only if strtol consumed all of it, so "12x" and an empty word fail. *out is
// written even then, so callers use it only after true.
bool number(const std::string& word, long* out) {
    char* end = nullptr;
    *out = std::strtol(word.c_str(), &end, 10);
    return !word.empty() && *end == '\0';
}

} // namespace

Session::Session(std::string fixtures, std::string zvdbsrv, Road& road, int file_number)
    : fixtures_(std::move(fixtures)), zvdbsrv_(std::move(zvdbsrv)), road_(road), file_number_(file_number) {}

// "set" is handled before the started_ check because it stays legal throughout; the others only
// shape what start() will use. A first word that is none of the three named ones falls through to
// generate(). The record must hold at least one word, since w[0] is read unchecked.
bool Session::directive(const vrex_test::SqlRecord& r, std::string* error) {
    const std::vector<std::string>& w = r.words;
    if (w[0] == "set")
        return set(w, error);
    if (started_) {
        *error = "\"" + w[0] + "\" after the first statement";
        return false;
    }
    if (w[0] == "database")
        return add_database(w, error);
    if (w[0] == "server") {
        server_settings_.insert(server_settings_.end(), w.begin() + 1, w.end());
        return true;
    }
    // generate() also gets the whole line, because the split words no longer tell how many blanks
    // stood between them.
    return generate(w, r.header, error);
}

bool Session::add_database(const std::vector<std::string>& w, std::string* error) {
    if (w.size() < 2) {
        *error = "database needs a name";
        return false;
    }
    // A plain name is a folder of the SQL fixtures; "folder/NAME" one of the other fixtures.
    fs::path source =
        w[1].find('/') == std::string::npos ? fs::path(fixtures_) / "sql" / w[1] : fs::path(fixtures_) / w[1];
    DatabaseOpen db;
    // The last path component alone is the name: "folder/NAME" is copied to NAME under the root
    // and served as NAME.
    db.name = source.filename().string();
    std::error_code ec;
    if (!fs::exists(source / "schema", ec)) {
        *error = "no fixture database " + source.string();
        return false;
    }
    fs::path copy = fs::path(root_.path()) / db.name;
    // A folder already copied is reused, so a second "database" line for it adds another open of
    // the same copy, and data files generated meanwhile stay.
    if (!fs::exists(copy, ec)) {
        fs::copy(source, copy, fs::copy_options::recursive, ec);
        if (ec) {
            *error = "cannot copy " + source.string() + ": " + ec.message();
            return false;
        }
    }
    // Options follow the name in any order. "lock" and "alias" take the next word too and step i
    // over it; without a usable value they end up in the unknown option branch.
    for (size_t i = 2; i < w.size(); ++i) {
        long n = 0;
        if (w[i] == "readonly") {
            db.rw_mode = 0;
        } else if (w[i] == "limited") {
            db.rw_mode = 2;
        } else if (w[i] == "lock" && i + 1 < w.size() && number(w[i + 1], &n)) {
            db.lock_mode = static_cast<int>(n);
            ++i;
        } else if (w[i] == "alias" && i + 1 < w.size()) {
            db.alias = w[++i];
        } else {
            *error = "unknown database option \"" + w[i] + "\"";
            return false;
        }
    }
    databases_.push_back(db);
    return true;
}

bool Session::generate(const std::vector<std::string>& w, const std::string& line, std::string* error) {
    long rows = 0;
    if (w.size() < 4 || !number(w[2], &rows) || rows < 0) {
        *error = "generate needs SET ROWS PATTERN";
        return false;
    }
    // The file goes into the database added last, so a "generate" line must follow its "database"
    // line.
    if (databases_.empty()) {
        *error = "generate before any database";
        return false;
    }
    // The pattern is the rest of the line after ROWS, its blanks kept.
    size_t at = 0;
    // Each pass skips blanks and then one word. For "generate t 10 a  b" the position goes to 8,
    // 10 and 13, which leaves " a  b" with its leading blank. The size check above guarantees that
    // a fourth word follows.
    for (int word = 0; word < 3; ++word) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
    }
    std::string text;
    if (!generate_rows(rows, line.substr(at), &text, error))
        return false;
    fs::path file = fs::path(root_.path()) / databases_.back().name / (w[1] + ".data");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool Session::set(const std::vector<std::string>& w, std::string* error) {
    if (w.size() != 3) {
        *error = "set needs NAME VALUE";
        return false;
    }
    std::string value = w[2];
    if (w[1] == "tmpdir" && value != "NULL") {
        // A folder of that name inside the file's private root, made when missing.
        fs::path dir = fs::path(root_.path()) / value;
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            *error = "cannot make " + dir.string() + ": " + ec.message();
            return false;
        }
        // The full path replaces the name from here on, so the road and the recorded settings both
        // get it.
        value = dir.string();
    }
    if (!road_.set(w[1], value, started_, error))
        return false;
    // Recorded only once the road has accepted it. start() hands the list over in RoadSetup, so an
    // early setting reaches the road both ways.
    if (!started_)
        settings_.emplace_back(w[1], value);
    return true;
}

bool Session::start(std::string* error) {
    if (started_)
        return true;
    // Raised before anything that can fail, so later calls return true without a second try. A
    // caller must act on the first false.
    started_ = true;
    // Without a database neither the server nor the road is opened, yet the session counts as
    // started and refuses further "database" lines.
    if (databases_.empty())
        return true;
    std::vector<std::string> args = {"--root", root_.path(), "--capabilities", "0x4010"};
    args.insert(args.end(), server_settings_.begin(), server_settings_.end());
    if (!server_.start(zvdbsrv_, args)) {
        *error = "zvdbsrv did not start: " + vrex_test::read_file(server_.dir().file("stderr"));
        return false;
    }
    // Filled after the server is up, as its address is known only then.
    RoadSetup setup;
    setup.root = root_.path();
    setup.server_address = server_.address();
    setup.databases = databases_;
    setup.settings = settings_;
    setup.file_number = file_number_;
    return road_.open(setup, error);
}

} // namespace sql_runner
