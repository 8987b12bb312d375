// Record scans: the exchange of one scan request (the scan status that heads every reply) and the
// unpacking of a result block into the caller's area.
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/client.h"
#include "dbclient/context.h"
#include "dbclient/remote_status.h"
#include "dbclient/root_global.h"
#include "dbclient/scan.h"
#include "dbclient/server.h"

// Carries one scan request through the connection's buffer, which holds first the request and then
// the reply. idb__scan_request starts it, the caller appends its fields, and idb__scan_run makes
// the call and unpacks the result. The order is fixed: idb__scan_call has to consume the leading
// status, and only a status of 0 lets idb__scan_unpack read the block behind it. Refusals and
// server failures leave their condition and subcode in the shared last status.
int idb__scan_refuse(const char* name, int32_t condition, int32_t subcode, const char* file, int line) {
  idb__last_status = condition;
  idb__last_subcode = subcode;
  gdebug_printf('I', 2, "%s (%d,%d), file %s:%d", name, condition, subcode, idb__basename(file), line);
  return -1;
}

idb_context* idb__scan_db(const idb_scan_ctx* scan) {
  // The context pointer alone could outlive a closed database; it counts only while the dbid
  // still finds that same open database.
  idb_context* ctx = idb__find_context(scan->dbid);
  if (ctx == nullptr || ctx != scan->db || ctx->global == nullptr) {
    IDB_SCAN_BADID();
    return nullptr;
  }
  return ctx;
}

int idb__scan_call(idb_server* server) {
  if (idb__call_server(server) != 0) return -1;
  Buffer* b = server->client->buffer.get();
  uint32_t status = 0;
  if (Buffer_Get_ui32(b, &status) != 0) return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
  if (status == 0) return 0;
  uint32_t subcode = 0;
  const char* message = nullptr;
  Buffer_Get_ui32(b, &subcode);
  Buffer_Get_cstr(b, &message);
  // The two reads above go unchecked because this one test covers both; it must stand before
  // message is used.
  if (Buffer_RecvFailed(b)) return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
  gdebug_printf('I', 0, "SCAN failure: %s", message);
  idb__last_status = static_cast<int32_t>(status);
  idb__last_subcode = static_cast<int32_t>(subcode);
  gdebug_printf('I', 2, "status1 (%d,%d), file %s:%d", idb__last_status, idb__last_subcode,
                idb__basename(__FILE__), __LINE__);
  return -1;
}

namespace {

void put_word(uint8_t* area, uint32_t offset, uint32_t value) { std::memcpy(area + offset, &value, 4); }

// Elements are numbered over the whole set, while the bitmap starts at fld_offs. With fld_offs 5
// and fld_cnt 10, element 7 is bit 2 of byte 0 and element 15 is already outside.
bool selected(const idb_scan_ctx* s, int element) {
  const int bit = element - s->fld_offs;
  if (bit < 0 || bit >= s->fld_cnt) return false;
  return (s->bitmap[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
}

}  // namespace

int idb__scan_unpack(Buffer* b, void* area_v, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans) {
  auto* area = static_cast<uint8_t*>(area_v);
  uint32_t next = 0, count = 0, data_size = 0;
  Buffer_Get_align(b, 4);
  Buffer_Get_ui32(b, &next);
  Buffer_Get_ui32(b, &count);
  Buffer_Get_ui32(b, &data_size);
  // The size test comes before the header is written and before room is computed, since a smaller
  // area would make that unsigned subtraction wrap to a huge value.
  if (Buffer_RecvFailed(b) || area_size < IDB_SCAN_HEADER) return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
  put_word(area, 0, next);
  put_word(area, 4, count);
  put_word(area, 8, data_size);
  // Both limits hold: what the server says it sent, and what the caller's area can take.
  uint32_t left = data_size;
  uint32_t room = area_size - IDB_SCAN_HEADER;
  uint32_t at = IDB_SCAN_HEADER;
  for (uint32_t k = 0; k < count; ++k) {
    // Contexts take turns by record, so ctx_cnt must be at least 1.
    const idb_scan_ctx* s = scans[k % static_cast<uint32_t>(ctx_cnt)];
    if (left < 4 || room < 4) return IDB_REMOTE_FAIL(IDB_SCAN_SUB_SHORT);
    uint32_t recno = 0;
    if (Buffer_Get_ui32(b, &recno) != 0) return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    put_word(area, at, recno);
    at += 4;
    left -= 4;
    room -= 4;
    // A record number of 0 has no element data behind it: its word alone is stored, and the next
    // record still moves on to the next context.
    if (recno == 0) continue;
    // Followed without a check: the callers have passed each context through idb__scan_db before
    // building the request.
    const idb_context* db = s->db;
    const idb_global* g = db->global;
    const idb_set& set = g->sets[static_cast<size_t>(s->setno - 1)];
    int element = 0;
    for (int32_t item_pos : set.items) {
      const idb_item& item = g->items[static_cast<size_t>(item_pos)];
      const uint32_t size = static_cast<uint32_t>(item.size);
      // element also counts the unselected ones, or the bitmap lookup would drift after the first
      // gap.
      for (int e = 0; e < item.count; ++e, ++element) {
        if (!selected(s, element)) continue;
        // Tested before the bytes are written, so an element that does not fit is never begun.
        // Records unpacked earlier stay in the area when this fails.
        if (size > left || size > room) return IDB_REMOTE_FAIL(IDB_SCAN_SUB_SHORT);
        if (size > 0 && db->unpack_item(b, area + at, size, static_cast<char>(item.type), 0) != 0)
          return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        at += size;
        left -= size;
        room -= size;
      }
    }
  }
  return 0;
}

Buffer* idb__scan_request(idb_context* ctx, uint16_t code, const char* name) {
  Buffer* b = ctx->server->client->buffer.get();
  idb__new_request(ctx->server, IDB_CLASS_SCAN, code);
  Buffer_SetContext(b, name);
  return b;
}

int idb__scan_run(idb_context* ctx, void* area, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans) {
  if (idb__scan_call(ctx->server) != 0) return -1;
  return idb__scan_unpack(ctx->server->client->buffer.get(), area, area_size, ctx_cnt, scans);
}
