// The byte-string classes BINARY (exactly the column length), VARBINARY (an 8-bit count and the
// bytes) and LONGVARBINARY (a 32-bit count and the bytes). A count that runs past the received
// value, or a BINARY value shorter than its column, is refused: nothing past the value is read.
#include <cstring>

#include "driver/results/column_classes.h"

namespace vrexdrv {

namespace {

// Binary values go to SQL_C_CHAR as they are, followed by a NUL.
std::string_view AsText(const uint8_t* bytes, uint32_t length) {
    return {reinterpret_cast<const char*>(bytes), length};
}

} // namespace

int32_t BytesResultColumn::DisplaySize() const {
    const uint32_t size = descriptor->length;
    return size > INT32_MAX / 2 ? INT32_MAX : static_cast<int32_t>(size) * 2;
}

int BytesResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    int32_t ignored = 0;
    return CopyBinaryPiece(buffer, buffer_length, bytes_, length, 0, ignored);
}

int BytesResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyBinaryPiece(buffer, buffer_length, bytes_, length, delivered_count, length_result);
}

LoadStatus BinaryResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    if (size < length)
        return LoadStatus::BadValue;
    bytes_ = bytes;
    return LoadStatus::Loaded;
}

int BinaryResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeText(buffer, buffer_length, AsText(bytes_, length), length_result);
}

LoadStatus VarbinaryResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    if (size < 1 || size - 1 < bytes[0])
        return LoadStatus::BadValue;
    length = bytes[0];
    bytes_ = bytes + 1;
    return LoadStatus::Loaded;
}

int VarbinaryResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyCharPiece(buffer, buffer_length, bytes_, length, delivered_count, length_result);
}

LoadStatus LongvarbinaryResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    uint32_t count = 0;
    if (size < sizeof count)
        return LoadStatus::BadValue;
    std::memcpy(&count, bytes, sizeof count);
    if (size - sizeof count < count)
        return LoadStatus::BadValue;
    length = count;
    bytes_ = bytes + sizeof count;
    return LoadStatus::Loaded;
}

int LongvarbinaryResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeText(buffer, buffer_length, AsText(bytes_, length), length_result);
}

} // namespace vrexdrv
