// Result set descriptions and native lengths (see element_result.h).
#include "server/proto/element_result.h"

#include "common/alloc_seam.h"
#include "common/gdebug.h"

namespace {
// The least bytes one column takes: 16 bytes of numbers and three empty strings.
constexpr size_t kMinColumn = 16 + 3 * 2;
} // namespace

// The strings are copied before any number is stored, so a failed copy leaves the numbers as they
// were, though an earlier string may already be replaced. GetElement drops a descriptor whose Set
// failed.
bool ResultElementDescriptor::Set(const char* name, uint32_t len, int32_t nulls, const char* owner,
                                  uint32_t prec, int32_t sc, const char* table, int32_t type, bool upd) {
    if (!columnName.SetString(name) || !tableOwner.SetString(owner) || !tableName.SetString(table))
        return false;
    length = len;
    nullability = nulls;
    precision = prec;
    scale = sc;
    sqlType = type;
    updatable = upd;
    return true;
}

// The three string elements are scratch space shared by all columns; emptying them after a pass
// keeps the last column's text from staying with the description.
void ResultSetDescription::ClearStrings() {
    name_.value.Clear();
    owner_.value.Clear();
    table_.value.Clear();
}

// Has to match what PutElement writes: one column with three empty strings gives 2 + 16 + 3 * 2 =
// 24 bytes. The walk moves the list's own cursor, so it must not run inside another First/Next
// walk of the same list.
size_t ResultSetDescription::ElementSize() const {
    size_t n = 2;
    if (!list_)
        return n;
    for (ResultElementDescriptor* d = list_->First(); d; d = list_->Next())
        n += 16 + MessageStringElement::WireSize(d->columnName.Length()) +
             MessageStringElement::WireSize(d->tableOwner.Length()) +
             MessageStringElement::WireSize(d->tableName.Length());
    return n;
}

bool ResultSetDescription::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".PutElement()"));
    const uint32_t count = list_ ? list_->ListSize() : 0;
    // A count above 65535 is refused, since the cast would wrap it: 65536 columns would be
    // announced as 0.
    if (count > 0xFFFF || !WirePut16(cur, end, codec, static_cast<uint16_t>(count)))
        return false;
    bool ok = true;
    for (ResultElementDescriptor* d = list_ ? list_->First() : nullptr; d && ok; d = list_->Next()) {
        ok = name_.value.SetString(d->columnName) && owner_.value.SetString(d->tableOwner) &&
             table_.value.SetString(d->tableName);
        length_.value = d->length;
        nullability_.value = d->nullability;
        precision_.value = d->precision;
        // Only the low 16 bits are kept: a scale of 40000 would go out as -25536.
        scale_.value = static_cast<int16_t>(d->scale);
        type_.value = d->sqlType;
        updatable_.value = d->updatable ? 1 : 0;
        ok = ok && name_.PutElement(cur, end, codec) && length_.PutElement(cur, end, codec) &&
             nullability_.PutElement(cur, end, codec) && owner_.PutElement(cur, end, codec) &&
             precision_.PutElement(cur, end, codec) && scale_.PutElement(cur, end, codec) &&
             table_.PutElement(cur, end, codec) && type_.PutElement(cur, end, codec) &&
             updatable_.PutElement(cur, end, codec);
    }
    // Reached after a failed column too; cur may then stand past the columns already written.
    ClearStrings();
    return ok;
}

bool ResultSetDescription::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    // The old list is dropped before anything is read; after a failure the new one holds just the
    // columns decoded until then.
    list_ = alloc_new<ResultElementDescriptorList>();
    if (!list_)
        return false;
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
    uint16_t count;
    // Dividing bounds the count before any descriptor is allocated: 100 remaining bytes hold at
    // most 100 / 22 = 4 columns, so a count of 5 is refused.
    if (!WireGet16(cur, end, codec, count) || WireRemaining(cur, end) / kMinColumn < count)
        return false;
    bool ok = true;
    for (uint16_t i = 0; i < count && ok; ++i) {
        ok = name_.GetElement(cur, end, codec) && length_.GetElement(cur, end, codec) &&
             nullability_.GetElement(cur, end, codec) && owner_.GetElement(cur, end, codec) &&
             precision_.GetElement(cur, end, codec) && scale_.GetElement(cur, end, codec) &&
             table_.GetElement(cur, end, codec) && type_.GetElement(cur, end, codec) &&
             updatable_.GetElement(cur, end, codec);
        // Nothing is allocated once an element has failed; the null pointer then keeps ok false
        // below.
        std::unique_ptr<ResultElementDescriptor> d = ok ? alloc_new<ResultElementDescriptor>() : nullptr;
        ok = d &&
             d->Set(name_.value.Data(), length_.value, nullability_.value, owner_.value.Data(),
                    precision_.value, scale_.value, table_.value.Data(), type_.value, updatable_.value != 0);
        if (ok)
            list_->Append(std::move(d));
    }
    ClearStrings();
    return ok;
}

bool NativeLengthValuesElement::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    // One check covers all 26 bytes, so the result of each WireGet16 can be ignored and a short
    // input consumes nothing.
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    for (int16_t& v : values) {
        uint16_t w = 0;
        WireGet16(cur, end, codec, w);
        // The bits are taken as signed: 0xFFFF becomes -1.
        v = static_cast<int16_t>(w);
    }
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
    return true;
}

bool NativeLengthValuesElement::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    for (int16_t v : values)
        WirePut16(cur, end, codec, static_cast<uint16_t>(v));
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".PutElement()"));
    return true;
}
