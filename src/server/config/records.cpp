// Wiping of the secrets that data-source and user records and the passwords file reader hold.
#include "cipher/passwd_secret.h"
#include "server/config/dsn_entry.h"
#include "server/config/password_file.h"
#include "server/config/user_entry.h"

void dsn_wipe_passwords(std::vector<DsnDatabase>& databases) {
    for (DsnDatabase& db : databases)
        passwd_wipe(db.password.data(), db.password.size(), 0x55);
}

void user_wipe_password(UserEntry& user) {
    passwd_wipe(user.password.data(), user.password.size(), 0x55);
}

PasswordFile::~PasswordFile() {
    passwd_wipe(key_.data(), key_.size(), 0x55);
}
