// ImageDb6: result columns written straight from the record an access path fetched. The path's
// load plan knows where each column reference of its FROM entry stands in a batch entry; a column
// that only such results read is no longer loaded into its reference.
#include "engine/image/access.h"
#include "engine/image/item_number.h"
#include "engine/stmt/value_conv.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"

namespace {

const ItemDesc& item_of(const DirectColumn& c) {
    return *static_cast<const ColumnEntry*>(c.column)->item;
}

// The writers by the column's type: texts and integers, most columns, without a plain value.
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
    const ItemDesc& item = item_of(c);
    if (ImageConv::HostInt(item))
        return conv_int(
            static_cast<int32_t>(host_int_get(reinterpret_cast<const unsigned char*>(src), item.size)), out,
            buffer, buffer_size);
    int n = 0;
    if (ImageConv::cvdb2int(item, src, &n))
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
        FieldType type = f->FldInfo().type;
        out->write = type == FldType_String ? write_text : type == FldType_Int ? write_int : write_plain;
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

const char* ImageDb6::DirectRecord(VAccess* access, int* recno) {
    const AccessTableContext& ctx = effective_path(access)->ctx;
    *recno = ctx.recno;
    return ctx.record;
}
