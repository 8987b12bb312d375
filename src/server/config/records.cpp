// Wiping of the secrets that data-source and user records hold.
#include "cipher/passwd_secret.h"
#include "server/config/dsn_entry.h"
#include "server/config/user_entry.h"

void dsn_wipe_text(std::string& text) {
    // The whole buffer: a text that once was longer may still hold bytes past its end.
    std::size_t size = text.size();
    text.resize(text.capacity());
    passwd_wipe(text.data(), text.size(), 0x55);
    text.resize(size);
}

void dsn_wipe_passwords(std::vector<DsnDatabase>& databases) {
    for (DsnDatabase& db : databases)
        passwd_wipe(db.password.data(), db.password.size(), 0x55);
}

void user_wipe_password(UserEntry& user) {
    passwd_wipe(user.password.data(), user.password.size(), 0x55);
}
