// ImageDb6: loading the column references of a query from a fetched record.
#include <cstring>

#include "engine/image/image_db.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"

bool ImageDb6::ReadText(const ItemDesc& item, const char* src, NumberText* scratch, const char** text,
                        int* length) {
    if (!cvdb2str(item, src, scratch, text, length))
        return false;
    *length = UpToNul(*text, *length);
    return true;
}

void ImageDb6::DecodeField(const ItemDesc& item, const FieldInfo& fi, const char* src, PlainValue* v) {
    v->type = fi.type;
    switch (fi.type) {
    case FldType_String: {
        NumberText scratch;
        v->null = !ReadText(item, src, &scratch, &v->text, &v->length);
        if (!v->null && v->text == scratch.text) {
            static_assert(sizeof v->room >= sizeof scratch.text);
            std::memcpy(v->room, scratch.text, static_cast<size_t>(v->length));
            v->text = v->room;
        }
        break;
    }
    case FldType_Int:
        v->null = !cvdb2int(item, src, &v->i);
        break;
    case FldType_Double:
        v->null = !cvdb2dbl(item, src, &v->d);
        break;
    case FldType_Date:
        v->t = cvdb2date(item, src, fi.date_format, fi.date_base_year);
        v->null = v->t == XTIME_NULL;
        break;
    case FldType_Time:
        v->null = !cvdb2time(item, src, fi.date_format, &v->t);
        break;
    case FldType_Timestamp:
        v->t = cvdb2datetime(item, src);
        v->null = v->t == XTIME_NULL;
        break;
    default:
        PANIC("ImageDb6::ConvertField");
    }
}

namespace {

// Whether a column's value object is its own and of type, and no forced type asks for another:
// then a row's value is rewritten in place.
bool holds_own(FIELD_VALUE* f, VAL_ENTRY* held, FieldType type) {
    return held == f->result.get() && held->ValType() == type &&
           (f->meta.info_type == FldType_Invalid || f->meta.info_type == type);
}

// The common integer column: a host integer item (it always reads, never NULL) into a column
// whose own value is an Int, with no decoding through the general value. False leaves the
// column to the general path, untouched.
inline bool load_host_int(FIELD_VALUE* f, const ItemDesc& item, const char* src) {
    if (!ImageConv::HostInt(item))
        return false;
    INT_VAL_ENTRY* n = f->PrepareOwnInt();
    if (n == nullptr)
        return false;
    n->value = direct_host_int(src, item.size);
    n->null_flag = 0;
    f->value_loaded = true;
    return true;
}

// Every other column: the element decoded into a plain value, then set as the column's value.
void load_decoded(FIELD_VALUE* f, const ItemDesc& item, const char* src) {
    const FieldInfo& fi = f->FldInfo();
    VAL_ENTRY* held = f->PrepareResult();
    PlainValue v;
    ImageDb6::DecodeField(item, fi, src, &v);
    // A column without a forced type keeps a value of its own type from row to row: the string
    // and integer values, most of every row, are rewritten in place (as the setters would).
    bool in_place = holds_own(f, held, fi.type);
    switch (fi.type) {
    case FldType_String:
        if (in_place) {
            auto* s = static_cast<STRING_VAL_ENTRY*>(held);
            if (v.null || s->SetData(v.text, static_cast<uint64_t>(v.length)) != 0)
                s->SetNull();
        } else if (!v.null) {
            f->SetValue(v.text, static_cast<uint64_t>(v.length));
        } else {
            f->SetValue(NullVal{FldType_String});
        }
        break;
    case FldType_Int:
        if (in_place) {
            auto* n = static_cast<INT_VAL_ENTRY*>(held);
            n->value = v.null ? n->value : v.i;
            n->null_flag = v.null ? 1 : 0;
        } else if (!v.null) {
            f->SetValue(v.i);
        } else {
            f->SetValue(NullVal{FldType_Int});
        }
        break;
    case FldType_Double:
        if (!v.null)
            f->SetValue(v.d);
        else
            f->SetValue(NullVal{FldType_Double});
        break;
    case FldType_Date:
        if (!v.null)
            f->SetValue(DateVal{v.t});
        else
            f->SetValue(NullVal{FldType_Date});
        break;
    case FldType_Time:
        if (!v.null)
            f->SetValue(TimeVal{v.t});
        else
            f->SetValue(NullVal{FldType_Time});
        break;
    default:
        if (!v.null)
            f->SetValue(TimestampVal{v.t});
        else
            f->SetValue(NullVal{FldType_Timestamp});
        break;
    }
    f->value_loaded = true;
}

} // namespace

void ImageDb6::ConvertField(FIELD_VALUE* f, const ColumnEntry& col, const char* src) {
    if (!load_host_int(f, *col.item, src))
        load_decoded(f, *col.item, src);
}

const ColumnEntry& ImageDb6::CheckedColumn(FIELD_VALUE* f) {
    const FieldHdl& hdl = f->FieldId();
    if (!valid(hdl))
        PANIC("valid(hdl)");
    const ColumnEntry& col = Column(hdl);
    const ItemDesc& item = *col.item;
    if (item.count == 1 && hdl.element_idx != -1)
        PANIC("fld_hdl->element_idx == -1");
    if (item.count != 1 && (hdl.element_idx < 0 || hdl.element_idx >= item.count))
        PANIC("fld_hdl->element_idx >= 0 && fld_hdl->element_idx < item.count");
    return col;
}

void ImageDb6::LoadFields(const FieldList& fields, const IdxHdl& occ, int recno, const char* record,
                          const int* ofs_tab) {
    int idx = 0;
    for (FIELD_VALUE* f : fields) {
        if (!(f->OccIdx() == occ))
            continue;
        const ColumnEntry& col = CheckedColumn(f);
        if (col.role & ItemRole_RowId) {
            // The record number stands in a 4-byte buffer of its own.
            ConvertField(f, col, reinterpret_cast<const char*>(&recno));
        } else if (ofs_tab != nullptr) {
            if (ofs_tab[idx] < 0)
                PANIC("!ofs_tab || ofs_tab[idx] >= 0");
            ConvertField(f, col, record + ofs_tab[idx]);
        } else {
            int element = f->FieldId().element_idx;
            ConvertField(f, col, record + col.offset + (element > 0 ? element * col.item->size : 0));
        }
        ++idx;
    }
}

void ImageDb6::LoadSlots(const std::vector<LoadSlot>& plan, int recno, const char* record) {
    for (const LoadSlot& s : plan)
        ConvertField(s.field, *s.column,
                     s.offset < 0 ? reinterpret_cast<const char*>(&recno) : record + s.offset);
}
