// ImageDb6: result columns written straight from the record an access path fetched. The path's
// load plan knows where each column reference of its FROM entry stands in a batch entry; a column
// that only such results read is no longer loaded into its reference.
#include <cstring>

#include "engine/image/access.h"
#include "engine/mgmt/value_conv.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"

namespace {

const ItemDesc& item_of(const DirectColumn& c) {
    return *static_cast<const ColumnEntry*>(c.column)->item;
}

// The writers by the column's type and item: the texts of character items and the host integers
// (most columns) straight from their bytes, other texts and integers by the item's conversion.
void write_chars(const DirectColumn& c, const char* src, ResultValue* out, std::unique_ptr<char[]>* buffer,
                 int* buffer_size) {
    conv_text(src, ImageDb6::UpToNul(src, ImageConv::CharLength(src, c.size)), out, buffer, buffer_size);
}

template <typename HostInt>
void write_host_int(const DirectColumn&, const char* src, ResultValue* out, std::unique_ptr<char[]>* buffer,
                    int* buffer_size) {
    conv_int(direct_host_int(src, static_cast<int>(sizeof(HostInt))), out, buffer, buffer_size);
}

void write_text(const DirectColumn& c, const char* src, ResultValue* out, std::unique_ptr<char[]>* buffer,
                int* buffer_size) {
    NumberText scratch;
    const char* text = nullptr;
    int length = 0;
    if (ImageDb6::ReadText(item_of(c), src, &scratch, &text, &length))
        return conv_text(text, length, out, buffer, buffer_size);
    PlainValue v;
    v.type = FldType_String;
    conv_plain(v, out, buffer, buffer_size);
}

void write_int(const DirectColumn& c, const char* src, ResultValue* out, std::unique_ptr<char[]>* buffer,
               int* buffer_size) {
    int n = 0;
    if (ImageConv::cvdb2int(item_of(c), src, &n))
        return conv_int(n, out, buffer, buffer_size);
    PlainValue v;
    v.type = FldType_Int;
    conv_plain(v, out, buffer, buffer_size);
}

void write_plain(const DirectColumn& c, const char* src, ResultValue* out, std::unique_ptr<char[]>* buffer,
                 int* buffer_size) {
    PlainValue v;
    ImageDb6::DecodeField(item_of(c), *c.info, src, &v);
    conv_plain(v, out, buffer, buffer_size);
}

// A host integer is read as cvdb2int reads it: signed, in the host's order.
DirectWriter choose_writer(const ItemDesc& item, FieldType type) {
    if (type == FldType_String)
        return item.is_char() ? write_chars : write_text;
    if (type != FldType_Int)
        return write_plain;
    if (!ImageConv::HostInt(item))
        return write_int;
    return item.size == 2 ? write_host_int<int16_t> : write_host_int<int32_t>;
}

ImageDb6::Access* effective_path(VAccess* access) {
    if (access == nullptr)
        PANIC("vacc");
    return static_cast<ImageDb6::Access*>(access)->Effective();
}

} // namespace

bool ImageDb6::PlanDirect(VAccess* access, FIELD_VALUE* f, bool load, DirectColumn* out) {
    AccessTableContext& ctx = effective_path(access)->ctx;
    // A path never set up loads by the field list: it has no offsets to give.
    if (!ctx.ofs_tab)
        return false;
    for (LoadSlot& s : ctx.load_plan) {
        if (s.field != f)
            continue;
        s.load = load;
        out->column = s.column;
        out->info = &f->FldInfo();
        out->offset = s.offset;
        out->size = s.column->item->size;
        const ItemDesc& item = *s.column->item;
        out->host_int =
            s.offset >= 0 && f->FldInfo().type == FldType_Int && ImageConv::HostInt(item) ? item.size : 0;
        out->write = choose_writer(*s.column->item, f->FldInfo().type);
        ctx.ChooseLoading();
        return true;
    }
    return false;
}

void ImageDb6::LoadEveryColumn(VAccess* access) {
    AccessTableContext& ctx = effective_path(access)->ctx;
    for (LoadSlot& s : ctx.load_plan)
        s.load = true;
    ctx.ChooseLoading();
}

DirectCursor ImageDb6::DirectRecord(VAccess* access) {
    const AccessTableContext& ctx = effective_path(access)->ctx;
    return {&ctx.record, &ctx.recno};
}
