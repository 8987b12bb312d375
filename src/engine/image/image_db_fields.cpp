// ImageDb6: loading the column references of a query from a fetched record.
#include "engine/image/image_db.h"
#include "engine/util/panic.h"
#include "expr/field_value.h"

void ImageDb6::ConvertField(FIELD_VALUE* f, const ColumnEntry& col, const char* src) {
    const ItemDesc& item = *col.item;
    const FieldInfo& fi = f->FldInfo();
    VAL_ENTRY* held = f->PrepareResult();
    // A column without a forced type keeps a value of its own type from row to row: the string
    // and integer values, most of every row, are rewritten in place (as the setters would).
    bool in_place = held == f->result.get() && held->ValType() == fi.type &&
                    (f->meta.info_type == FldType_Invalid || f->meta.info_type == fi.type);
    switch (fi.type) {
    case FldType_String: {
        NumberText scratch;
        const char* text = nullptr;
        int length = 0;
        bool ok = cvdb2str(item, src, &scratch, &text, &length);
        if (in_place) {
            auto* s = static_cast<STRING_VAL_ENTRY*>(held);
            if (!ok || s->SetData(text, static_cast<uint64_t>(length)) != 0)
                s->SetNull();
        } else if (ok) {
            f->SetValue(text, static_cast<uint64_t>(length));
        } else {
            f->SetValue(NullVal{FldType_String});
        }
        break;
    }
    case FldType_Int: {
        int v = 0;
        bool ok = cvdb2int(item, src, &v);
        if (in_place) {
            auto* n = static_cast<INT_VAL_ENTRY*>(held);
            n->value = ok ? v : n->value;
            n->null_flag = ok ? 0 : 1;
        } else if (ok) {
            f->SetValue(v);
        } else {
            f->SetValue(NullVal{FldType_Int});
        }
        break;
    }
    case FldType_Double: {
        double v = 0;
        if (cvdb2dbl(item, src, &v))
            f->SetValue(v);
        else
            f->SetValue(NullVal{FldType_Double});
        break;
    }
    case FldType_Date: {
        xtime_t t = cvdb2date(item, src, fi.date_format, fi.date_base_year);
        if (t != XTIME_NULL)
            f->SetValue(DateVal{t});
        else
            f->SetValue(NullVal{FldType_Date});
        break;
    }
    case FldType_Time: {
        xtime_t t = 0;
        if (cvdb2time(item, src, fi.date_format, &t))
            f->SetValue(TimeVal{t});
        else
            f->SetValue(NullVal{FldType_Time});
        break;
    }
    case FldType_Timestamp: {
        xtime_t t = cvdb2datetime(item, src);
        if (t != XTIME_NULL)
            f->SetValue(TimestampVal{t});
        else
            f->SetValue(NullVal{FldType_Timestamp});
        break;
    }
    default:
        PANIC("ImageDb6::ConvertField");
    }
    f->value_loaded = true;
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
