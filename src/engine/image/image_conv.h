// ImageConv: the conversions between the bytes of database item elements and the engine's
// values, as members that the IMAGE binding (ImageDb6) inherits: stores of texts, numbers, dates,
// times and timestamps into an element, reads of an element as a number, date, time, timestamp or
// text, and the classification of a text bound for a numeric item.
//
// Stores answer 0, or -1 when the value cannot be stored (the reason goes to the trace, class 'K'
// level 2). Reads never fail: what cannot be read is NULL. Element sizes that no item has are
// panics naming the conversion. A column's FIELD definition, when there is one, arrives as the
// FieldInfo it gives (type, date_format, date_base_year); null means none.
//
// Threads: no state of its own; one thread at a time uses the engine.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/image/item_desc.h"
#include "engine/util/field_info.h"
#include "engine/util/xtime.h"

class VAL_ENTRY;

// Classes of a text bound for a numeric item.
enum TextClass {
    TextClass_Text = 2,
    TextClass_Int = 3,
    TextClass_Double = 4,
    TextClass_Date = 5,
    TextClass_Time = 6,
    TextClass_Timestamp = 7,
};

struct ClassifiedText {
    int cls = TextClass_Text;
    int i = 0;     // class 3
    double d = 0;  // class 4
    xtime_t t = 0; // classes 5-7 (seconds; a time: of the day)
};

// An engine value as it is stored: the type whose store routine takes it (a text bound for a
// numeric item as its class says; FldType_String for plain text) and its value.
struct StoreValue {
    FieldType type = FldType_Invalid;
    ClassifiedText v;           // numbers, dates, times, timestamps
    const char* text = nullptr; // strings: the text and its length in bytes
    int length = 0;
};

// Room for the text of a numeric element read as a string.
struct NumberText {
    char text[48];
};

class ImageConv {
  public:
    // --- Stores (dst holds one element of item). ---

    // Character items: text (length bytes) into min(item.size, room) bytes, cut or padded.
    static int cvstr2db(const ItemDesc& item, const char* text, int length, void* dst, int room);
    static int cvint2db(const ItemDesc& item, const FieldInfo* def, int v, void* dst);
    static int cvdbl2db(const ItemDesc& item, const FieldInfo* def, double x, void* dst);
    static int cvdate2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst);
    static int cvtime2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst);
    static int cvdatetime2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst);

    // --- Reads (src holds one element of item); false or XTIME_NULL for NULL. ---

    static bool cvdb2int(const ItemDesc& item, const void* src, int* out);
    // An I or K item of 2 or 4 bytes: cvdb2int reads it as a host integer, which always fits.
    static bool HostInt(const ItemDesc& item) {
        return (item.type == ItemType_I || item.type == ItemType_K) && (item.size == 2 || item.size == 4);
    }
    static bool cvdb2dbl(const ItemDesc& item, const void* src, double* out);
    static xtime_t cvdb2date(const ItemDesc& item, const void* src, int kind, int base);
    static bool cvdb2time(const ItemDesc& item, const void* src, int kind, xtime_t* out);
    static xtime_t cvdb2datetime(const ItemDesc& item, const void* src);
    // The length of a character element of size bytes at src without its trailing blanks (eight
    // at a time, then one by one). Inline: plain text columns read it for every row.
    static int CharLength(const char* src, int size) {
        constexpr uint64_t kBlanks = 0x2020202020202020ull;
        int n = size;
        for (uint64_t word; n >= 8; n -= 8) {
            std::memcpy(&word, src + n - 8, 8);
            if (word != kBlanks)
                break;
        }
        while (n > 0 && src[n - 1] == ' ')
            --n;
        return n;
    }
    // The element as text: a character element without its trailing blanks (pointing into src),
    // a numeric element as its number's text in scratch. False when the number cannot be read.
    static bool cvdb2str(const ItemDesc& item, const void* src, NumberText* scratch, const char** text,
                         int* length);

    // --- Text classification for numeric items. ---
    static ClassifiedText ClassifyText(const char* text);
    // The non-NULL value val as it is stored into an element of item (def: the column's FIELD
    // definition or null): a string stays a string for a character item and is classified for a
    // numeric one; a number bound for a date column (also a text that reads as one) is a count
    // of days as date arithmetic gives it (from 1970-01-01), stored as that date in the column's
    // own form. For a write (write true) a count of exactly 0 is the no-date value, stored as 0
    // and read as NULL; a key keeps 1970-01-01, as the comparison with a date does.
    static StoreValue ValueForStore(const ItemDesc& item, const FieldInfo* def, VAL_ENTRY* val, bool write);
    // Whether the elements of item hold dates: as its FIELD definition (def, or null) describes the
    // column, else as the item's own kind.
    static bool DateColumn(const ItemDesc& item, const FieldInfo* def) {
        return def != nullptr ? def->type == FldType_Date : item.is_date_item();
    }

  protected:
    // The integer v into the element: the range of an integer item, the digits of a packed or
    // zoned one; into a character item as decimal text when text_what names the value ("date
    // value" in the trace "ImageDb6::<who> - date value '...' exceeds item ..."), else refused
    // with the "unable to convert" trace.
    static int StoreInteger(const ItemDesc& item, int64_t v, void* dst, const char* who,
                            const char* text_what);
    // The stored number of a date, time or timestamp read: numeric elements as an Int read,
    // character elements by the number at the start of their text (0 when none).
    static bool StoredNumber(const ItemDesc& item, const void* src, const char* who, int64_t* n);
};
