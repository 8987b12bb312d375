// Buffer: the message codec of the database client library.
//
// One Buffer holds one outgoing message (send area) and one incoming message (receive area) of the
// database server protocol and converts as it goes: 16- and 32-bit integers between host values and
// the server's byte order, strings between the client's charset and the server's.
//
// Errors do not stop the caller at once. Each direction has a failure latch: once set, every later
// operation of that direction is a no-op, so a request or a reply is built or read to the end and
// the caller tests Buffer_SendFailed / Buffer_RecvFailed once.
//
// Sending a request:
//     Buffer_ResetSend(b); set charsets and byte orders; Buffer_SetContext(b, "idb_open");
//     Buffer_Put_ui16(b, id); ... Buffer_Put_str(b, name); ...
//     if (Buffer_SendFailed(b)) -> fail;
//     Buffer_SetLengthPrefix(b); send Buffer_SendLength(b) bytes from Buffer_SendData(b).
// Reading a reply (frame = big-endian u32 body length, then the body):
//     Buffer_FreeRecv(b); void* area = Buffer_AllocRecv(b, body_len); read body_len bytes into it;
//     Buffer_Get_ui16(b, &id); ... Buffer_Get_cstr(b, &text); ...
//     if (Buffer_RecvFailed(b)) -> fail;
// Strings and objects handed out by the Get operations point into the receive area and live until
// the next Buffer_FreeRecv / Buffer_AllocRecv. The preset send and receive areas may be the same
// memory, so a reply must be used up before the next request is built.
//
// Positions for the align rule count from the start of the body (after the 4-byte length prefix).
//
// Failures are traced under letter P ("Unable to decode message. Expected %s at offset %u",
// "Buffer allocation failed (%u bytes, offset %u)", "... - zv__charset_copy() failed"), followed by
// "Occurred during %s" with the context when one is set.
//
// Threads: none. A Buffer belongs to one client-library state and is used by one thread.
#pragma once

#include <cstdint>
#include <memory>

// Byte orders as the protocol writes them.
inline constexpr int32_t BUFFER_ORDER_LITTLE = 1234;
inline constexpr int32_t BUFFER_ORDER_BIG = 4321;

struct Buffer {
    void* preset_send = nullptr;   // caller's send area, used before any heap area (may be none)
    uint32_t preset_send_size = 0; // its size in bytes
    int32_t preset_send_fixed = 0; // nonzero: the send area never grows beyond the preset area
    void* preset_recv = nullptr;   // caller's receive area (may be none)
    uint32_t preset_recv_size = 0; // its size in bytes
    int32_t preset_recv_fixed = 0; // nonzero: never allocate a receive area on the heap
    int32_t local_charset = -1;    // charset id of the caller's strings, -1 none
    int32_t local_byte_order = BUFFER_ORDER_LITTLE;  // order of numbers moved with Buffer_CopyNumber
    int32_t remote_charset = -1;                     // charset id of the server, -1 none
    int32_t remote_byte_order = BUFFER_ORDER_LITTLE; // byte order of the server
    int32_t send_alloc_failed = 0;  // send latch: 0 clear, -1 allocation/conversion failure, 1 aborted
    int32_t recv_decode_failed = 0; // receive latch: 0 clear, -1 decode/conversion failure
    uint8_t* send_buf = nullptr;    // current send area (preset, heap or none); bytes 0-3 = prefix
    uint32_t send_len = 0;          // body bytes after the prefix (counts on after the latch is set)
    uint32_t send_cap = 0;          // size of the current send area in 4-byte words
    uint8_t* recv_buf = nullptr;    // current receive area (preset or heap), or none
    uint32_t recv_size = 0;         // body bytes in the receive area
    uint32_t recv_offset = 0;       // read position in the receive area
    const char* context = nullptr;  // operation under way, named in failure traces (not owned)
};

// ---- set-up and state -------------------------------------------------------------------------

// New Buffer: no areas, both charsets -1, both byte orders 1234; null when memory is short.
Buffer* Buffer_New();
// Frees the heap send and receive areas and the Buffer itself (preset areas belong to the caller).
void Buffer_Free(Buffer* b);

// Owning handle for C++ callers.
struct BufferDeleter {
    void operator()(Buffer* b) const { Buffer_Free(b); }
};
using BufferPtr = std::unique_ptr<Buffer, BufferDeleter>;

// Install a caller-supplied area (or none). Frees a heap area of that direction and forgets the
// current one. `fixed`: send - never grow beyond it; receive - never allocate on the heap.
void Buffer_SetSendBuf(Buffer* b, void* area, uint32_t size, int fixed);
void Buffer_SetRecvBuf(Buffer* b, void* area, uint32_t size, int fixed);

void Buffer_SetLocalCharset(Buffer* b, int32_t id);
void Buffer_SetRemoteCharset(Buffer* b, int32_t id);
void Buffer_SetLocalByteOrder(Buffer* b, int32_t order);  // 1234 or 4321
void Buffer_SetRemoteByteOrder(Buffer* b, int32_t order); // 1234 or 4321
void Buffer_SetContext(Buffer* b, const char* context);   // kept by pointer; may be null

// Sets the send latch to 1: the connection is known to be dead, so the request must not go out.
void Buffer_MarkAborted(Buffer* b);
// The latches: 0 clear, else the latch value (-1 failure, send also 1 aborted).
int32_t Buffer_SendFailed(const Buffer* b);
int32_t Buffer_RecvFailed(const Buffer* b);

// Starts a new request: frees a heap send area, length and capacity 0, clears the send latch.
void Buffer_ResetSend(Buffer* b);
// Drops the current reply: frees a heap receive area; no receive area, size and offset 0.
void Buffer_FreeRecv(Buffer* b);

// ---- building a message -----------------------------------------------------------------------
// Once the send latch is set every Put only adds its byte count to the send length, so the length
// still tells what the message would have held.

// Room for n more body bytes: their place, or null (latched, fixed area too small, no memory). Does
// not change the send length.
uint8_t* Buffer_Reserve(Buffer* b, uint32_t n);
// Appends n bytes for the caller to fill: their place, or null.
uint8_t* Buffer_Put_raw(Buffer* b, uint32_t n);
void Buffer_Put_ui8(Buffer* b, uint8_t v);
void Buffer_Put_ui16(Buffer* b, uint16_t v); // host value, written in the remote byte order
void Buffer_Put_i16(Buffer* b, int16_t v);
void Buffer_Put_ui32(Buffer* b, uint32_t v);
void Buffer_Put_i32(Buffer* b, int32_t v);
// u16 L+1, then the L bytes of text and a NUL, converted local -> remote charset. A text of 65535
// bytes or more cannot be counted in a u16: it latches the send side.
void Buffer_Put_str(Buffer* b, const char* text);
// n bytes converted local -> remote charset, no count, no terminator.
void Buffer_Put_nzstr(Buffer* b, const char* text, uint32_t n);
// The same, upper-cased in the local charset first (fails unless the local charset is 0 or 1).
void Buffer_Put_nzstr_upc(Buffer* b, const char* text, uint32_t n);
// u32 n, then n bytes reserved for the caller: their place, or null.
uint8_t* Buffer_Put_obj(Buffer* b, uint32_t n);
// Pads with zero bytes up to the next multiple of a: 1 to a bytes, a whole a when the body length
// is already a multiple. Returns the pad count. a == 0 latches the send side and gives 0.
uint32_t Buffer_Put_align(Buffer* b, uint32_t a);

// Stores the send length as a big-endian u32 in the first 4 bytes. 0, or -1 when latched or when
// no area can be had for the prefix (then the send side is latched).
int Buffer_SetLengthPrefix(Buffer* b);
// Start of the whole frame (prefix included) and its length (send length + 4).
const uint8_t* Buffer_SendData(const Buffer* b);
uint32_t Buffer_SendLength(const Buffer* b);

// ---- reading a message ------------------------------------------------------------------------
// Every Get returns 0, or -1 on failure. With the receive latch already set a Get changes nothing
// and gives -1. When too few bytes remain it sets the latch, zeroes its out value (null pointer,
// empty text for strings), traces once and gives -1.

// Receive area for a body of n bytes: the preset area when it holds n rounded up to a multiple
// of 4, else a heap area of that size unless the receive side is fixed. Sets size n, offset 0 and
// clears the receive latch. Null on failure. A heap area still in use is freed first.
uint8_t* Buffer_AllocRecv(Buffer* b, uint32_t n);

int Buffer_Get_ui8(Buffer* b, uint8_t* out);
int Buffer_Get_ui16(Buffer* b, uint16_t* out); // remote byte order -> host value
int Buffer_Get_ui32(Buffer* b, uint32_t* out);
// Pointer to the next n bytes (n > 0). Failure only sets the latch: no trace, *out untouched.
int Buffer_Get_raw(Buffer* b, const uint8_t** out, uint32_t n);
// A string's u16 count.
int Buffer_Get_strlen(Buffer* b, uint16_t* out);
// The next n bytes (n > 0), converted in place remote -> local charset. No terminator is added.
int Buffer_Get_str(Buffer* b, const char** out, uint32_t n);
// u16 count, then that many bytes ending in a NUL (the count includes it), converted; a failed
// count, a zero count or a missing terminator gives the empty text and -1.
int Buffer_Get_cstr(Buffer* b, const char** out);
// Buffer_Get_str unless the receive latch is already set.
int Buffer_Get_nzstr(Buffer* b, const char** out, uint32_t n);
// u32 size n, then n bytes. An empty object gives size 0 and a non-null pointer.
int Buffer_Get_obj(Buffer* b, const uint8_t** out, uint32_t* size);
// Skips 1 to a pad bytes by the align rule: the pad count, or -1 (latch set) when they are not there.
int Buffer_Get_align(Buffer* b, uint32_t a);

// ---- numbers and strings in place ---------------------------------------------------------------
// These compare the local byte order (set, for the one value, to the order of the caller's data)
// with the remote byte order.

// Copies n bytes, reversed when the local and remote byte orders differ. Areas must not overlap.
void Buffer_CopyNumber(const Buffer* b, void* dst, const void* src, uint32_t n);
// Reverses n bytes in place when the byte orders differ.
void Buffer_SwapBytes(const Buffer* b, void* area, uint32_t n);
// Reverses the 4 bytes of *p in place when the byte orders differ.
void Buffer_Fix_ui32(const Buffer* b, uint32_t* p);

// In-place charset conversion of values: local -> remote (sent), with upper-casing in the local
// set first, and remote -> local (received). 0, or -1 after tracing the failure; the latches stay.
int Buffer_MapLocalCharset(Buffer* b, void* area, uint32_t n);
int Buffer_MapLocalCharsetUpc(Buffer* b, void* area, uint32_t n);
int Buffer_MapRemoteCharset(Buffer* b, void* area, uint32_t n);
