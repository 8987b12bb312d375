// The engine-wide settings, held as optional owned texts.
#include "engine/mgmt/settings.h"

#include <cctype>
#include <optional>

#include "engine/mgmt/host_records.h"

// Holds the engine-wide settings in one State object reached through state(), with this flag as a
// separate global. Setters store their own copies of texts, and getters lend pointers into them,
// which hold only until that setting is next set, cleared or taken. An optional without a value
// means not set, which is distinct from an empty text.
int FTSOptions = 0;

namespace settings {
namespace {

struct State {
    std::optional<std::string> tmpdir;
    std::optional<std::string> arraysep;
    std::optional<std::string> rowid_name;
    std::optional<std::string> default_qual;
    std::optional<std::string> client_version;
    std::optional<std::string> conn_options;
    int sign_ambiguity = 0;
    char quote_char = '|';
};

State& state() {
    // Constructed on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static State s;
    return s;
}

const char* text_of(const std::optional<std::string>& t) {
    return t ? t->c_str() : nullptr;
}

std::optional<std::string> copy_of(const char* text) {
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

std::string upper_copy(const char* text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_ident_char(unsigned char c) {
    // The bound of 128 keeps the test to ASCII whatever the locale says about higher bytes.
    return c == '_' || (c < 128 && std::isalnum(c));
}

} // namespace

const char* tmpdir() {
    return text_of(state().tmpdir);
}

void set_tmpdir(const char* dir) {
    state().tmpdir = copy_of(dir);
}

const char* arraysep() {
    // The default applies only when nothing is stored; an empty separator that was set is returned
    // as empty.
    return state().arraysep ? state().arraysep->c_str() : "__";
}

void set_arraysep(const char* sep) {
    if (sep == nullptr)
        state().arraysep.reset();
    else
        state().arraysep = upper_copy(sep);
}

const char* rowid_name() {
    return text_of(state().rowid_name);
}

void set_rowid_name(const char* name) {
    state().rowid_name = upper_copy(name ? name : "ROWID");
}

const char* default_qual() {
    return text_of(state().default_qual);
}

void set_default_qual(const char* qual) {
    if (qual == nullptr || qual[0] == '\0') {
        state().default_qual.reset();
        return;
    }
    std::string out(qual);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The first character may not be a digit: "1st-db" becomes "_st_db". Case is kept.
        bool keep = i == 0 ? (c == '_' || (c < 128 && std::isalpha(c))) : is_ident_char(c);
        if (!keep)
            out[i] = '_';
    }
    state().default_qual = std::move(out);
}

int sign_ambiguity() {
    return state().sign_ambiguity;
}

void set_sign_ambiguity(int value) {
    state().sign_ambiguity = value;
}

char quote_char() {
    return state().quote_char;
}

void set_quote_char(char quote) {
    state().quote_char = quote == 0 ? '|' : quote;
}

const char* client_version() {
    return text_of(state().client_version);
}

void set_client_version(const char* version) {
    state().client_version = copy_of(version);
}

const char* stored_conn_options() {
    return text_of(state().conn_options);
}

void set_stored_conn_options(const char* options) {
    state().conn_options = copy_of(options);
}

bool take_stored_conn_options(std::string* out) {
    if (!state().conn_options)
        return false;
    *out = std::move(*state().conn_options);
    // A moved-from optional still holds a value, so without the reset a second call would return
    // true again.
    state().conn_options.reset();
    return true;
}

void clear_texts() {
    // The client version, connection options, sign ambiguity and quote character keep their values
    // here.
    state().tmpdir.reset();
    state().arraysep.reset();
    state().rowid_name.reset();
    state().default_qual.reset();
}

} // namespace settings
