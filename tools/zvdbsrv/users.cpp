// zvdbsrv's user list (see users.h).
#include "zvdbsrv/users.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cipher/md5.h"
#include "cipher/passwd_hex.h"
#include "cipher/passwd_secret.h"

namespace {

// Loads the user list and looks users up by name. zv_load_users reads the file up to this limit
// and hands the text to zv_parse_users, which splits each line into fields and has parse_user fill
// one entry according to its form word. Entries collect in a local list that is swapped into out
// only after the last line has passed.
constexpr std::size_t kMaxListSize = 1u << 20;

// The views point into the caller's text and are valid only as long as it is. Runs of blanks yield
// no empty fields, which later code relies on when it reads a field's first character.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool hex_exact(std::string_view digits, uint8_t* out, std::size_t n) {
    // The length is checked first, so an 8-byte salt takes exactly 16 digits; the decoder must
    // then report all n bytes.
    return digits.size() == 2 * n && passwd_hex_decode(digits, out, n) == static_cast<long>(n);
}

bool count_of(std::string_view text, uint32_t& out) {
    // Nine digits give at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
    // Zero is refused at the end, while "007" gives 7.
    if (text.empty() || text.size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    out = v;
    return v > 0;
}

// One user line into u; a text naming the fault, or null.
const char* parse_user(const std::vector<std::string_view>& f, ZvUser& u) {
    if (f.size() < 2)
        return "expected: NAME FORM ...";
    u.name.assign(f[0]);
    std::string_view form = f[1];
    if (form == "password") {
        if (f.size() != 3)
            return "expected: NAME password TEXT";
        u.form = ZvUserForm::kPassword;
        u.password.assign(f[2]);
        // The key becomes the digest an md5 line would carry for the same password, and the plain
        // text is kept beside it.
        md5_ctx ctx;
        md5_init(&ctx);
        md5_update(&ctx, u.password.data(), u.password.size());
        md5_final(&ctx, u.key);
        u.key_len = MD5_DIGEST_SIZE;
    } else if (form == "md5") {
        if (f.size() != 3 || !hex_exact(f[2], u.key, MD5_DIGEST_SIZE))
            return "expected: NAME md5 HEX32";
        u.form = ZvUserForm::kMd5;
        u.key_len = MD5_DIGEST_SIZE;
    } else if (form == "pbkdf2") {
        if (f.size() != 5 || !hex_exact(f[2], u.salt, sizeof u.salt) || !count_of(f[3], u.iterations) ||
            !hex_exact(f[4], u.key, 20))
            return "expected: NAME pbkdf2 SALT16 COUNT HEX40 (COUNT 1 to 999999999)";
        u.form = ZvUserForm::kPbkdf2;
        u.key_len = 20;
    } else if (form == "form") {
        uint8_t bytes[32];
        // At most 64 digits reach the decoder, matching the 32-byte buffer. A wrong field count or
        // a longer text gives -1 and shares the error return with a failed decode.
        long n = f.size() == 3 && f[2].size() <= 2 * sizeof bytes
                     ? passwd_hex_decode(f[2], bytes, sizeof bytes)
                     : -1;
        if (n < 0)
            return "expected: NAME form HEX (at most 32 bytes)";
        u.form = ZvUserForm::kRaw;
        u.raw_form.assign(bytes, bytes + n);
    } else if (form == "open") {
        if (f.size() != 2)
            return "expected: NAME open";
        u.form = ZvUserForm::kOpen;
    } else {
        return "unknown form (password, md5, pbkdf2, open or form)";
    }
    return nullptr;
}

} // namespace

// Declaring a destructor leaves the type without an implicit move, so a growing list copies its
// entries and this wipes the old ones.
ZvUser::~ZvUser() {
    passwd_wipe(password.data(), password.size());
    passwd_wipe(key, sizeof key);
}

bool zv_parse_users(std::string_view text, ZvUserList& out, std::string& err) {
    ZvUserList users;
    int line_no = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::vector<std::string_view> f = fields_of(line);
        // Fields carry no leading blanks, so an indented "#" also starts a comment.
        if (f.empty() || f[0][0] == '#')
            continue;
        users.emplace_back();
        const char* why = parse_user(f, users.back());
        // Compares the new entry with the earlier ones only: for the third user, i runs over 0 and
        // 1. It is skipped when parsing already failed, which keeps the first message.
        for (std::size_t i = 0; why == nullptr && i + 1 < users.size(); ++i)
            if (users[i].name == users.back().name)
                why = "user listed twice";
        if (why != nullptr) {
            err = "line " + std::to_string(line_no) + ": " + why;
            return false;
        }
    }
    out.swap(users);
    return true;
}

bool zv_load_users(const std::string& path, ZvUserList& out, std::string& err) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        err = "cannot open user list " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char chunk[4096];
    std::size_t n;
    // Stops once the text has passed the limit, at most one chunk beyond it. A file of exactly
    // 1048576 bytes is still accepted.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= kMaxListSize)
        text.append(chunk, n);
    std::fclose(f);
    passwd_wipe(chunk, sizeof chunk);
    bool ok = text.size() <= kMaxListSize;
    if (!ok)
        err = "larger than 1 MiB";
    ok = ok && zv_parse_users(text, out, err);
    passwd_wipe(text.data(), text.size());
    if (!ok)
        err = path + ": " + err;
    return ok;
}

// The result points into the list, so it must not be kept across a change to the list.
const ZvUser* zv_find_user(const ZvUserList& users, std::string_view name) {
    for (const ZvUser& u : users)
        if (u.name == name)
            return &u;
    return nullptr;
}
