// Storage of the process-wide client-library settings (see settings.h).
#include "dbclient/control/settings.h"

idb_settings& idb__settings() {
    static idb_settings settings;
    return settings;
}

idb_env_values& idb__env_values() {
    static idb_env_values values;
    return values;
}
