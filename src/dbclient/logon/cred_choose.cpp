// Choosing the user and password of the logons.
#include "dbclient/logon/cred_choose.h"

#include <string>
#include <string_view>

#include "common/gdebug.h"
#include "dbclient/logon/cred_file.h"
#include "dbclient/logon/cred_restrict.h"
#include "dbclient/logon/passwd_decode.h"

namespace {

const char* given_or(const char* given, const char* fallback) {
    return given != nullptr && *given != '\0' ? given : fallback;
}

// Replaces an encrypted password read from path by its plaintext password, after testing the
// plaintext's restriction options. -1 when it does not decode or a restriction fails.
int open_encrypted(const std::string& path, SecretText* password) {
    if (password->view().substr(0, 4) != ZV__PASSWD_PREFIX)
        return 0;
    SecretText plain;
    // The plaintext is never longer than half the digits.
    char* area = plain.resize(password->size() / 2 + 1);
    if (area == nullptr)
        return -1;
    int n = zv__decode_password(password->c_str(), area, plain.size());
    std::string_view text = n >= 0 ? std::string_view(area) : std::string_view();
    std::size_t colon = text.rfind(':');
    if (n < 0 || colon == std::string_view::npos) {
        gdebug_printf('P', 2, "Unable to decode password");
        return -1;
    }
    if (colon + 1 < text.size()) {
        SecretText options(text.substr(colon + 1));
        if (idb__check_restricted(path.c_str(), options.c_str()) < 0)
            return -1;
    }
    return password->assign(text.substr(0, colon)) ? 0 : -1;
}

// Moves the chosen values into out unless either is too long: 0, or -1 with out unchanged.
int take_if_short(IdbCredentials& work, IdbCredentials* out) {
    if (work.user.size() >= IDB_CRED_MAX || work.password.size() >= IDB_CRED_MAX) {
        gdebug_printf('P', 2, "user or password exceed max. length");
        return -1;
    }
    out->user.swap(work.user);
    out->password.swap(work.password);
    return 0;
}

} // namespace

int idb__choose_credentials(const char* user, const char* password, const char* env_user,
                            const char* env_password, IdbCredentials* out) {
    IdbCredentials work;
    const char* u = given_or(user, env_user);
    const char* p = given_or(password, env_password);
    if (!work.user.assign(u != nullptr ? u : "") || !work.password.assign(p != nullptr ? p : ""))
        return -1;
    std::string password_path; // the file the password came from, when it did

    std::string_view user_path = cred_file_path(work.user.view());
    if (!user_path.empty()) {
        std::string path(user_path);
        SecretText lines[2];
        const std::size_t limits[2] = {IDB_CRED_USER_LINE_MAX, IDB_CRED_PASSWORD_LINE_MAX};
        int n = cred_read_lines(path.c_str(), lines, 2, limits);
        if (n >= 1) {
            if (!work.user.assign(lines[0].view()) || !work.password.assign(lines[1].view()))
                return -1;
            password_path = path;
        }
    }

    std::string_view pw_path = cred_file_path(work.password.view());
    if (!pw_path.empty()) {
        std::string path(pw_path);
        SecretText line;
        const std::size_t limit = IDB_CRED_PASSWORD_LINE_MAX;
        if (cred_read_lines(path.c_str(), &line, 1, &limit) == 1) {
            if (!work.password.assign(line.view()))
                return -1;
            password_path = path;
        }
    }

    if (!password_path.empty() && open_encrypted(password_path, &work.password) != 0)
        return -1;

    return take_if_short(work, out);
}

int idb__take_credentials_as_written(const char* user, const char* password, IdbCredentials* out) {
    IdbCredentials work;
    if (!work.user.assign(user != nullptr ? user : "") ||
        !work.password.assign(password != nullptr ? password : ""))
        return -1;
    return take_if_short(work, out);
}
