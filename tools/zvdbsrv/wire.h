// zvdbsrv's side of the wire forms: the reply header, the status block, the status-1 warning and
// status >= 2 refusal frames, and framing of a finished reply. Built with the project's Buffer
// codec in the server's announced byte order; texts are sent in the server's own charset.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbproto/buffer.h"

struct ZvOptions;

// The largest reply body the server announced and must keep to: --max-size, where 0 stands for
// 1 MiB as clients read it.
uint32_t zv_max_reply(const ZvOptions& options);

// True when the request in b has been read to its end without a decoding failure.
bool zv_request_done(const Buffer* b);

// Starts a reply in b: header (id, status) in the given byte order, no charset conversion.
void zv_reply_begin(Buffer* b, uint32_t byte_order, uint16_t id, uint16_t status);

// Status block: u16 mask, then all ten u32 values.
inline constexpr uint32_t ZV_STATUS_BLOCK_BYTES = 2 + 10 * 4;
// Where the aligned data of a reply starts: header 4, status block, pad 2.
inline constexpr uint32_t ZV_STATUS_REPLY_HEAD = 4 + ZV_STATUS_BLOCK_BYTES + 2;
void zv_put_status_block(Buffer* b, uint16_t mask, const int32_t values[10]);

// A status block carrying only condition [0].
void zv_put_condition(Buffer* b, int32_t condition);

// Appends the finished frame (length prefix + body) to out. False when the reply could not be
// built (send latch).
bool zv_reply_finish(Buffer* b, std::vector<uint8_t>& out);

// Whole frames for the message forms: status 1 (warning) and status >= 2 (refusal).
bool zv_message_frame(Buffer* b, uint32_t byte_order, uint16_t id, uint16_t status, const std::string& text,
                      std::vector<uint8_t>& out);
