// Name hash of the schema description's lookup tables.
#include "dbclient/schema/root_hash.h"

int idb__name_hash(const char* name, int length, int size) {
    if (size <= 0)
        return 0;
    unsigned sum = 0;
    for (int i = 0; i < length && name[i] != ' '; ++i)
        sum += static_cast<unsigned char>(name[i]) & 0x1F;
    return static_cast<int>(sum % static_cast<unsigned>(size));
}
