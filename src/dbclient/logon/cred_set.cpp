// Storing the chosen credentials in the client state, and how idb_logon takes the ones it is given.
#include <new>
#include <optional>
#include <string>

#include "cipher/passwd_secret.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbclient/logon/cred_choose.h"
#include "dbclient/logon/logon.h"

namespace {

// Puts the chosen user and password into the client state. idb_credential_form selects, for the
// whole process, whether idb__set_credentials resolves the given values or takes them as written.
// The client is changed only after everything that can fail has succeeded.
const char* env_text(const std::optional<std::string>& v) {
    return v ? v->c_str() : nullptr;
}

void wipe(std::string& s) {
    passwd_wipe(s.data(), s.size());
}

int g_credential_form = IDB_CREDENTIALS_RESOLVED;

} // namespace

// Any other value changes nothing and so just asks for the current form.
int idb_credential_form(int form) {
    const int previous = g_credential_form;
    if (form == IDB_CREDENTIALS_RESOLVED || form == IDB_CREDENTIALS_AS_WRITTEN)
        g_credential_form = form;
    return previous;
}

int idb__set_credentials(idb_client* client, const char* user, const char* password) {
    if (client == nullptr)
        return -1;
    const idb_env_values& env = idb__env_values();
    IdbCredentials chosen;
    const int rc =
        g_credential_form == IDB_CREDENTIALS_AS_WRITTEN
            ? idb__take_credentials_as_written(user, password, &chosen)
            : idb__choose_credentials(user, password, env_text(env.user), env_text(env.password), &chosen);
    if (rc != 0)
        return -1;
    std::string new_user, new_password;
    try {
        // Both areas are allocated up front, so the assignments below need no memory and a
        // shortage leaves the client's old credentials whole.
        new_user.reserve(chosen.user.size());
        new_password.reserve(chosen.password.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    new_user.assign(chosen.user.view());
    new_password.assign(chosen.password.view());
    wipe(client->password); // the old password's area, before it is released with new_password
    client->user.swap(new_user);
    client->password.swap(new_password);
    return 0;
}
