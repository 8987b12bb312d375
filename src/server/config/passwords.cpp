// The passwords file reader and the configuration's lookups in it.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "cipher/passwd_hex.h"
#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "platform/ini.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/config/password_file.h"

namespace {

constexpr const char kPrefix[] = "$b1|";
constexpr std::size_t kPrefixLen = sizeof kPrefix - 1;
constexpr std::size_t kLineSize = 1024; // at most 1023 characters of a line and the NUL
constexpr std::size_t kMaxPlain = 1023;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Wipes a secret text over its whole buffer, then empties it.
void wipe(std::string& text) {
    dsn_wipe_text(text);
    text.clear();
}

} // namespace

bool secret_equal(const char* a, const char* b) {
    std::size_t la = std::strlen(a), lb = std::strlen(b);
    std::size_t n = la > lb ? la : lb;
    volatile unsigned char diff = la != lb ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = i < la ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char cb = i < lb ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (ca ^ cb));
    }
    return diff == 0;
}

PasswordFile::~PasswordFile() {
    Release();
}

void PasswordFile::SetError(const char* fmt, ...) {
    char work[8192];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(work, sizeof work, fmt, ap);
    va_end(ap);
    error_ = work;
}

int PasswordFile::Open(const char* path) {
    Release();
    // Opened without waiting and read only when a regular file, as the other files are: a FIFO
    // would hold the login, a device such as /dev/zero never end.
    std::string open_path;
    int fd = cfg_open_path(path, &open_path) ? Ini::OpenRegular(open_path.c_str()) : -1;
    if (fd >= 0 && (file_ = fdopen(fd, "r")) == nullptr)
        close(fd);
    if (file_ == nullptr) {
        int err = errno;
        if (err == Ini::NOT_REGULAR)
            SetError("unable to open passwords file '%s': not a regular file", path);
        else
            SetError("unable to open passwords file '%s': [%d] %s", path, err, std::strerror(err));
        return -1;
    }
    path_ = path;
    return 0;
}

namespace {

// One line of the passwords file into buf (at most size - 1 characters, NUL-terminated; the rest
// of a longer line is read past): 0, 1 at the end of the file, -1 on a read error. *nul tells a
// NUL byte in the line, which a C string would otherwise cut it at.
int read_password_line(std::FILE* f, char* buf, std::size_t size, bool* nul) {
    std::size_t n = 0;
    bool any = false;
    *nul = false;
    for (int c; (c = getc_unlocked(f)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\0')
            *nul = true;
        if (n + 1 < size)
            buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    if (std::ferror(f))
        return -1;
    return any ? 0 : 1;
}

} // namespace

int PasswordFile::Find(const char* id) {
    wipe(value_);
    line_ = -1;
    if (file_ == nullptr) {
        SetError("password id '%s' not found", id);
        return 1;
    }
    std::rewind(file_);
    char buf[kLineSize];
    int index = -1;
    int rc = 1;
    bool nul = false;
    int got;
    // The whole file is read, past the id's line too: a NUL byte anywhere refuses it.
    while ((got = read_password_line(file_, buf, sizeof buf, &nul)) == 0) {
        ++index;
        if (nul) {
            // No text file: an id or a value cut at the byte would be another than written.
            SetError("NUL byte in the passwords file %s line %d: a passwords file is text (refused)",
                     path_.c_str(), index + 1);
            wipe(value_);
            line_ = -1;
            rc = -1;
            break;
        }
        if (rc == 0)
            continue;
        std::size_t len = std::strlen(buf);
        while (len > 0 && is_blank(buf[len - 1]))
            buf[--len] = '\0';
        char* p = buf;
        // A byte-order mark that an editor wrote at the head of the file belongs to no id.
        if (index == 0 && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        while (is_blank(*p))
            ++p;
        if (*p == '\0' || *p == '#')
            continue;
        char* colon = std::strchr(p, ':');
        if (colon == nullptr)
            continue;
        char* id_end = colon;
        while (id_end > p && is_blank(id_end[-1]))
            --id_end;
        std::size_t id_len = static_cast<std::size_t>(id_end - p);
        if (id_len != std::strlen(id) || strncasecmp(p, id, id_len) != 0)
            continue;
        char* v = colon + 1;
        while (is_blank(*v))
            ++v;
        value_.assign(v);
        line_ = index;
        rc = 0;
    }
    passwd_wipe(buf, sizeof buf, 0x55);
    if (got < 0) {
        int err = errno;
        wipe(value_);
        line_ = -1;
        SetError("failed to locate password id '%s': read: [%d] %s", id, err, std::strerror(err));
        return -1;
    }
    if (rc != 1)
        return rc;
    SetError("password id '%s' not found", id);
    return 1;
}

int PasswordFile::IsEncrypted() const {
    if (line_ < 0 || value_.size() <= kPrefixLen || value_.compare(0, kPrefixLen, kPrefix) != 0)
        return 0;
    std::size_t digits = value_.size() - kPrefixLen;
    if (digits % 32 != 0)
        return 0;
    for (std::size_t i = kPrefixLen; i < value_.size(); ++i)
        if (passwd_hex_digit(value_[i]) < 0)
            return 0;
    return 1;
}

bool PasswordFile::DecryptInto(std::string& out) {
    if (!IsEncrypted())
        return false;
    if (!key_) {
        unsigned char bytes[IDB_PASSWORD_KEY_SIZE];
        // A key file that cannot be used is said once, where the login that needed it fails
        // (cfg_passkey_problem), not here as well.
        char why[512] = "";
        const bool have_key = idb_password_key(bytes, why, sizeof why) == 0;
        if (have_key && vrex_enc__ready())
            key_ = vrex_enc__aes_key(bytes, IDB_PASSWORD_KEY_SIZE, VREX_AES_DECRYPT);
        passwd_wipe(bytes, sizeof bytes, 0x55);
        if (!key_) {
            if (have_key)
                SetError("required crypto subsystem not available");
            else
                SetError("database key file not usable: %s", why);
            return false;
        }
    }
    std::string_view digits(value_.data() + kPrefixLen, value_.size() - kPrefixLen);
    std::size_t n = digits.size() / 2;
    out.assign(n + 1, '\0');
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    int len = static_cast<int>(n);
    if (passwd_hex_decode(digits, data, n) != static_cast<long>(n) ||
        vrex_enc__aes_cbc(key_.get(), 0, data, &len, len, 1) != 0) {
        wipe(out);
        return false;
    }
    data[len] = '\0';
    std::size_t plain = std::strlen(out.c_str());
    if (plain > kMaxPlain)
        plain = kMaxPlain;
    // Cut in place: the bytes after the text are overwritten before the size shrinks.
    passwd_wipe(out.data() + plain, out.size() - plain, 0x55);
    out.resize(plain);
    return true;
}

std::unique_ptr<std::string> PasswordFile::Decrypt() {
    auto out = std::make_unique<std::string>();
    if (!DecryptInto(*out))
        return nullptr;
    return out;
}

int PasswordFile::Matches(const char* password) {
    std::string plain;
    bool ok = DecryptInto(plain);
    int rc = ok && secret_equal(plain.c_str(), password) ? 1 : 0;
    wipe(plain);
    return rc;
}

bool PasswordFile::Decryptable() {
    std::string plain;
    bool ok = DecryptInto(plain);
    wipe(plain);
    return ok;
}

void PasswordFile::Release() {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    path_.clear();
    line_ = -1;
    wipe(value_);
    error_.clear();
    key_.reset();
}

int Config::LookupPassword(const char* id, bool quiet) {
    if (password_file_failed_)
        return -1;
    if (!password_file_)
        password_file_ = std::make_unique<PasswordFile>();
    if (!password_file_->IsOpen() && password_file_->Open(pswd_file_.c_str()) != 0) {
        const std::string& e = password_file_->error();
        if (e.empty())
            gdebug_printf('C', 0, "unable to open passwords file '%s'", pswd_file_.c_str());
        else
            gdebug_printf('C', 0, "%s", e.c_str());
        password_file_failed_ = true;
        return -1;
    }
    int rc = password_file_->Find(id);
    if (rc == 0)
        return 0;
    if (rc == 1 && quiet)
        return -1;
    const std::string& e = password_file_->error();
    if (e.empty())
        gdebug_printf('C', rc == 1 ? 1 : 0, "failed to locate password id '%s'", id);
    else
        gdebug_printf('C', rc == 1 ? 1 : 0, "%s", e.c_str());
    return -1;
}

bool Config::PasswordIdValid(const char* id) {
    return LookupPassword(id, true) == 0 && password_file_->IsEncrypted() == 1;
}

std::unique_ptr<std::string> Config::DecryptPassword(const char* id) {
    if (LookupPassword(id, false) != 0)
        return nullptr;
    return password_file_->Decrypt();
}
