// Encoding, decoding and trace lines of the composite value elements.
#include "driver/proto/element_data.h"

#include <cstdio>
#include <cstring>

#include "driver/base/trace.h"
#include "driver/proto/element_classes.h"
#include "driver/proto/members.h"
#include "driver/proto/wire.h"

namespace vrexdrv {

namespace {

// A hex dump of an element's encoded bytes under a title made of its name and a detail line.
void dump_element(const AbstractElement& e, const char* op, const char* detail, const uint8_t* start,
                  const uint8_t* end) {
    // A title longer than 255 characters is cut to fit, so a long name shortens the title of the
    // dump and nothing else.
    char title[256];
    std::snprintf(title, sizeof title, "%s %s", e.Name(op), detail);
    dbg_dump(title, start, static_cast<unsigned>(end - start));
}

// Reads the null byte (any non-zero byte is null) and the 32-bit length, then that many bytes.
int get_value(const uint8_t*& position, const uint8_t* end, bool& null_flag, uint32_t& length,
              std::unique_ptr<uint8_t[]>& data, int32_t& kind) {
    uint8_t null_byte = 0;
    uint32_t n = 0;
    if (!wire::Get(position, end, null_byte, kind) || !wire::Get(position, end, n, kind))
        return 0;
    // The flag is stored before the bytes are read and the length only after them, so a value cut
    // short keeps the length 0 its caller set. The length and bytes are read for a null value too,
    // which keeps position at the next field.
    null_flag = null_byte != 0;
    if (!wire::GetBytes(position, end, n, data, kind))
        return 0;
    length = n;
    return 1;
}

// Writes 1 + 4 + length bytes. The null byte is normalised: one that arrived as 5 was decoded as
// null and goes out again as 1.
void put_value(uint8_t*& position, bool null_flag, uint32_t length, const uint8_t* data) {
    wire::Put(position, static_cast<uint8_t>(null_flag ? 1 : 0));
    wire::Put(position, length);
    wire::PutBytes(position, data, length);
}

} // namespace

// The encoding is column number 2, null byte 1, length 4, then the value, which is the 7 + length
// of ElementSize: a 3-byte value takes 10 bytes.
int FetchData::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    const uint8_t* start = position;
    // The old value goes first, so a decode that fails part way cannot leave old bytes beside a
    // new column number.
    data.reset();
    length = 0;
    if (!wire::Get(position, end, columnNumber, kind) ||
        !get_value(position, end, nullFlag, length, data, kind))
        return 0;
    // By now position has moved past the value, so the saved start is what lets the trace dump
    // exactly this element's bytes.
    Trace(".GetElement()", start, position);
    return 1;
}

int FetchData::PutElement(uint8_t*& position, int32_t&) {
    const uint8_t* start = position;
    wire::Put(position, columnNumber);
    put_value(position, nullFlag, length, data.get());
    Trace(".PutElement()", start, position);
    return 1;
}

void FetchData::Trace(const char* op, const uint8_t* start, const uint8_t* end) const {
    // Checked before any formatting, so an untraced fetch does not pay for a detail line per
    // value.
    if (!Tracing())
        return;
    char detail[96];
    std::snprintf(detail, sizeof detail, "column=%u, nullFlag=%d, length=%u", columnNumber, nullFlag ? 1 : 0,
                  length);
    dump_element(*this, op, detail, start, end);
}

// Each decode starts a fresh list and frees the previous row. On failure the row holds the values
// decoded before the bad one, so a caller must go by the result and not by the list.
int FetchDataSet::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    row = alloc_new<FetchDataList>();
    if (!row) {
        kind = FK_MEMORY;
        return 0;
    }
    uint16_t count = 0;
    return wire::Get(position, end, count, kind) && members::Get<FetchData>(position, end, count, *row, kind);
}

int FetchDataSet::PutElement(uint8_t*& position, int32_t& kind) {
    // A null row is encoded as a count of 0, the same as an empty list.
    return members::Put(position, row.get(), kind);
}

uint32_t FetchDataSet::ElementSize() const {
    return members::Size(row.get());
}

int FetchDataBulk::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    uint16_t count = 0;
    // Both paths read the same wire form, contStatus and then a 16-bit row count. This one returns
    // before a list is allocated and hands the tracing state on, since no FetchData element exists
    // here to ask for it.
    if (into)
        return wire::Get(position, end, contStatus, kind) && wire::Get(position, end, count, kind) &&
               into->Decode(position, end, count, Tracing(), kind);
    rows = alloc_new<FetchDataSetList>();
    if (!rows) {
        kind = FK_MEMORY;
        return 0;
    }
    return wire::Get(position, end, contStatus, kind) && wire::Get(position, end, count, kind) &&
           members::Get<FetchDataSet>(position, end, count, *rows, kind);
}

int FetchDataBulk::PutElement(uint8_t*& position, int32_t& kind) {
    // Encoding draws on the rows list alone; with rows null the batch goes out as contStatus and a
    // count of 0, whatever into points at.
    wire::Put(position, contStatus);
    return members::Put(position, rows.get(), kind);
}

uint32_t FetchDataBulk::ElementSize() const {
    // The 2 is for contStatus; members::Size already includes the 2 bytes of the count, so an
    // empty batch takes 4.
    return 2u + members::Size(rows.get());
}

// Number 2, type 2, null byte 1 and length 4 make the 9 fixed bytes that ElementSize adds to the
// value.
int ParameterData::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    const uint8_t* start = position;
    data.reset();
    length = 0;
    if (!wire::Get(position, end, number, kind) || !wire::Get(position, end, sqlType, kind) ||
        !get_value(position, end, nullFlag, length, data, kind))
        return 0;
    Trace(".GetElement()", start, position);
    return 1;
}

int ParameterData::PutElement(uint8_t*& position, int32_t&) {
    const uint8_t* start = position;
    wire::Put(position, number);
    wire::Put(position, sqlType);
    put_value(position, nullFlag, length, data.get());
    Trace(".PutElement()", start, position);
    return 1;
}

void ParameterData::Trace(const char* op, const uint8_t* start, const uint8_t* end) const {
    if (!Tracing())
        return;
    char detail[128];
    std::snprintf(detail, sizeof detail, "#%u type=%s, nullFlag=%d, length=%u", number,
                  SQLDataTypeElement::ValueName(sqlType), nullFlag ? 1 : 0, length);
    dump_element(*this, op, detail, start, end);
}

int ParameterData::Setup(uint16_t n, int16_t type, const void* bytes, uint32_t size, bool is_null) {
    number = n;
    sqlType = type;
    data.reset();
    // The element is made a consistent null before the copy is tried, so the early return for null
    // and a failed allocation both leave no data, length 0 and the flag set.
    nullFlag = true;
    length = 0;
    if (is_null)
        return 1;
    if (!alloc_copy(data, bytes, size))
        return 0;
    nullFlag = false;
    length = size;
    return 1;
}

int ParameterDataSet::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    parameters = alloc_new<ParameterDataList>();
    if (!parameters) {
        kind = FK_MEMORY;
        return 0;
    }
    uint16_t count = 0;
    return wire::Get(position, end, count, kind) &&
           members::Get<ParameterData>(position, end, count, *parameters, kind);
}

int ParameterDataSet::PutElement(uint8_t*& position, int32_t& kind) {
    return members::Put(position, parameters.get(), kind);
}

// Must match what PutElement writes: the request buffer is reserved from these sizes, and the
// encoders get no end pointer to stop at.
uint32_t ParameterDataSet::ElementSize() const {
    return members::Size(parameters.get());
}

void ParameterDataSet::SetParameterList(std::unique_ptr<ParameterDataList> list) {
    parameters = std::move(list);
}

int NativeLengthValuesElement::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    // All 26 bytes (13 values of 2) are checked at once, so a short reply leaves both values and
    // position untouched.
    if (!wire::Fits(position, end, sizeof values)) {
        kind = FK_SHORT_REPLY;
        return 0;
    }
    std::memcpy(values, position, sizeof values);
    position += sizeof values;
    if (Tracing())
        dbg_dump(Name(".GetElement()"), values, sizeof values);
    return 1;
}

int NativeLengthValuesElement::PutElement(uint8_t*& position, int32_t&) {
    // No count precedes the values; both sides rely on the fixed 26 bytes, so changing kCount
    // changes the wire format.
    wire::PutBytes(position, reinterpret_cast<const uint8_t*>(values), sizeof values);
    if (Tracing())
        dbg_dump(Name(".PutElement()"), values, sizeof values);
    return 1;
}

} // namespace vrexdrv
