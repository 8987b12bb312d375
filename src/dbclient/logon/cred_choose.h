// Choosing the user and password of the logons: the caller's values, else the environment's,
// then the "file:" forms, then the encrypted password form with its restriction options; or the
// values exactly as written when they came from a remote peer.
// Threads: any (touches only its arguments, the named files, the clock and the environment
// through its arguments).
#pragma once

#include "cipher/passwd_secret.h"

// User names and passwords are shorter than this.
inline constexpr std::size_t IDB_CRED_MAX = 256;

struct IdbCredentials {
    SecretText user;
    SecretText password;
};

// Chooses the credentials into out. user and password are the caller's (null or empty: take
// env_user and env_password, the values of ZV_DBUSER and ZV_DBPASSWORD, which may be null).
// Returns 0, or -1 with out unchanged: the encrypted form of a password read from a file did not
// decode ("Unable to decode password"), its restriction options failed, or the user or password
// is too long ("user or password exceed max. length"); the texts are traced under letter P.
// Every working area that held a password or a plaintext is overwritten with 0xFF.
int idb__choose_credentials(const char* user, const char* password, const char* env_user,
                            const char* env_password, IdbCredentials* out);
// Takes user and password exactly as written (null: the empty text), for credentials that a
// remote peer chose: no environment value, no file and no encrypted form stands in for them.
// Returns 0, or -1 with out unchanged when either is too long (traced as above) or memory is short.
int idb__take_credentials_as_written(const char* user, const char* password, IdbCredentials* out);
