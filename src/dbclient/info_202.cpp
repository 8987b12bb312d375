// DBINFO mode 202 (see info_202.h). The request itself belongs to the record intrinsics; until
// that module is part of the build, mode 202 is refused as an unknown mode.
#include "dbclient/info_202.h"

#include "dbclient/remote_status.h"

int idb__info_server_set(uint32_t, const void*, int32_t* status, void*, int32_t) {
  status[0] = -31;
  status[4] = status[6] = status[7] = status[9] = 0;
  idb__last_status = -31;
  return -1;
}
