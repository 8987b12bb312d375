// Trace facility: hex dumps of buffers into the output stream.

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/gdebug.h"
#include "common/gdebug_internal.h"

namespace {

constexpr unsigned kRowBytes = 16;
constexpr unsigned kShortDumpLimit = 1024; // from this size on only head and tail are shown
constexpr unsigned kHeadTailBytes = 256;

// "%03x:" offset, 16 hex columns (blank past the end), " |", the printable text, "|\n": one row
// formatted whole and written in one call.
void write_row(FILE* stream, const unsigned char* data, unsigned size, unsigned offset) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The offset takes at most 8 digits; 3 per column; 2 + 16 + 2 for the text and the line end.
    char row[16 + 3 * kRowBytes + kRowBytes + 8];
    int n = std::snprintf(row, sizeof row, "%03x:", offset);
    for (unsigned i = 0; i < kRowBytes; ++i) {
        row[n++] = ' ';
        if (offset + i < size) {
            row[n++] = kHex[data[offset + i] >> 4];
            row[n++] = kHex[data[offset + i] & 0xF];
        } else {
            row[n++] = ' ';
            row[n++] = ' ';
        }
    }
    row[n++] = ' ';
    row[n++] = '|';
    for (unsigned i = 0; i < kRowBytes; ++i) {
        char c = ' ';
        if (offset + i < size) {
            unsigned char b = data[offset + i];
            c = (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
        }
        row[n++] = c;
    }
    row[n++] = '|';
    row[n++] = '\n';
    std::fwrite(row, 1, static_cast<size_t>(n), stream);
}

} // namespace

namespace gdebug_detail {

void hexdump_rows_locked(FILE* stream, const unsigned char* data, unsigned size, unsigned start_offset) {
    for (unsigned offset = start_offset; offset < size; offset += kRowBytes) {
        write_row(stream, data, size, offset);
        if (offset > size - kRowBytes)
            break; // guards the += against wrapping near UINT_MAX
    }
}

} // namespace gdebug_detail

void gdebug_hexdump_rows(const void* data, unsigned size, unsigned start_offset) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    FILE* stream = gdebug_detail::stream_locked();
    if (stream == nullptr || data == nullptr)
        return;
    gdebug_detail::StreamHold hold(stream);
    gdebug_detail::hexdump_rows_locked(stream, static_cast<const unsigned char*>(data), size, start_offset);
    std::fflush(stream);
}

void gdebug_dump(const char* title, const void* data, unsigned size) {
    std::lock_guard<std::mutex> lock(gdebug_detail::output_mutex());
    FILE* stream = gdebug_detail::stream_locked();
    if (stream == nullptr)
        return;
    if (title == nullptr)
        title = "";
    if (data == nullptr)
        size = 0;
    // The whole dump under the stream's lock: no other writer's line falls among its rows.
    gdebug_detail::StreamHold hold(stream);
    if (gdebug_detail::no_timestamp_locked()) {
        std::fprintf(stream, "%s: buffer contains %u bytes of data\n", title, size);
    } else {
        char stamp[65];
        gdebug_detail::format_stamp_locked(stamp);
        std::fprintf(stream, "%s (%5u) %s\n", stamp, static_cast<unsigned>(getpid()), title);
        std::fprintf(stream, "buffer contains %u bytes of data\n", size);
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= kShortDumpLimit) {
        gdebug_detail::hexdump_rows_locked(stream, bytes, kHeadTailBytes, 0);
        std::fputs("... skipped ...\n", stream);
        gdebug_detail::hexdump_rows_locked(stream, bytes, size, (size - kHeadTailBytes) & ~(kRowBytes - 1));
    } else if (size > 0) {
        gdebug_detail::hexdump_rows_locked(stream, bytes, size, 0);
    }
    std::fflush(stream);
}
