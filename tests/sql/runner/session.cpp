// The databases of one case file (see session.h).
#include "runner/session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/parser/scanner.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "runner/generate.h"

namespace sql_runner {

namespace fs = std::filesystem;

namespace {

// A null value for the settings that restore their default from it.
const char* text_or_null(const std::string& v) {
    return v == "NULL" ? nullptr : v.c_str();
}

bool number(const std::string& word, long* out) {
    char* end = nullptr;
    *out = std::strtol(word.c_str(), &end, 10);
    return !word.empty() && *end == '\0';
}

} // namespace

Session::Session(std::string fixtures, std::string zvdbsrv)
    : fixtures_(std::move(fixtures)), zvdbsrv_(std::move(zvdbsrv)) {
    vrex_init();
    nls_set_charset("ISO8859-1"); // the scanner's character classes
}

Session::~Session() {
    vrex_close_db();
    vrex_exit();
}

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
    Database db;
    db.name = source.filename().string();
    std::error_code ec;
    if (!fs::exists(source / "schema", ec)) {
        *error = "no fixture database " + source.string();
        return false;
    }
    fs::path copy = fs::path(root_.path()) / db.name;
    if (!fs::exists(copy, ec)) {
        fs::copy(source, copy, fs::copy_options::recursive, ec);
        if (ec) {
            *error = "cannot copy " + source.string() + ": " + ec.message();
            return false;
        }
    }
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
    if (databases_.empty()) {
        *error = "generate before any database";
        return false;
    }
    // The pattern is the rest of the line after ROWS, its blanks kept.
    size_t at = 0;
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
    const std::string& name = w[1];
    const std::string& v = w[2];
    if (name == "arraysep")
        vrex_set_arraysep(text_or_null(v));
    else if (name == "rowid")
        vrex_set_rowid_name(text_or_null(v));
    else if (name == "quote")
        vrex_set_quote_char(v == "NULL" ? '\0' : v[0]);
    else if (name == "escape")
        scanner_set_escape(v == "NULL" ? 0 : static_cast<unsigned char>(v[0]));
    else if (name == "qualifier")
        vrex_set_default_qual(text_or_null(v));
    else if (name == "tmpdir")
        return set_tmpdir(v, error);
    else if (name == "autocommit" && (v == "on" || v == "off"))
        vrex_tx_autocommit(v == "on" ? 1 : 0);
    else if (name == "options")
        vrex_conn_options(v.c_str());
    else {
        *error = "unknown setting \"" + name + " " + v + "\"";
        return false;
    }
    return true;
}

// A folder of that name inside the file's private root, made when missing; NULL the default.
bool Session::set_tmpdir(const std::string& v, std::string* error) {
    if (v == "NULL") {
        vrex_set_tmpdir(nullptr);
        return true;
    }
    fs::path dir = fs::path(root_.path()) / v;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    vrex_set_tmpdir(dir.c_str());
    return true;
}

bool Session::start(std::string* error) {
    if (started_)
        return true;
    started_ = true;
    if (databases_.empty())
        return true;
    std::vector<std::string> args = {"--root", root_.path(), "--capabilities", "0x4010"};
    args.insert(args.end(), server_settings_.begin(), server_settings_.end());
    if (!server_.start(zvdbsrv_, args)) {
        *error = "zvdbsrv did not start: " + vrex_test::read_file(server_.dir().file("stderr"));
        return false;
    }
    for (const Database& db : databases_) {
        std::string path = server_.address() + "/" + db.name;
        if (vrex_open_db("IMAGE6", path.c_str(), db.rw_mode, db.lock_mode, nullptr, nullptr,
                         db.alias.empty() ? nullptr : db.alias.c_str()) != 0) {
            *error = "cannot open " + db.name + ": " + vrex_test::sql_status_name(q_status) + " " + q_info;
            return false;
        }
    }
    return true;
}

} // namespace sql_runner
