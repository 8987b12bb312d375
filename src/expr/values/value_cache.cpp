// ValueCache: filling, trimming, lookup and walks of the cached values of a subquery.
#include "expr/values/value_cache.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_setup.h"

namespace {

// Turns values into byte entries, finds them again and loads them back. put_val and put both
// reduce a value with value_data and look it up with find; put_val then appends the bytes, growing
// the buffer through resize when needed. set_val decodes an entry with NextEntry and copies it
// into retval, so a later call overwrites the value an earlier one handed out. use_hash has to
// come before the first put_val, because the chain word is part of the entry layout and put needs
// the index.
constexpr uint32_t WORD = sizeof(uint32_t);
constexpr uint32_t FNV_BASIS = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

// Copies the bytes because entries are not aligned: hashed Int entries take 9 bytes, so the second
// one's chain word starts at offset 9.
uint32_t read_word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, WORD);
    return w;
}

void write_word(uint8_t* p, uint32_t w) {
    std::memcpy(p, &w, WORD);
}

// Clamps a 64-bit size to what %u can print.
unsigned trace_number(uint64_t n) {
    return static_cast<unsigned>(std::min<uint64_t>(n, UINT_MAX));
}

// Whether the data bytes of two values of size bytes are equal; the fixed sizes compare as words.
bool same_bytes(const uint8_t* a, const uint8_t* b, uint64_t size) {
    if (size == 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x == y;
    }
    // Doubles are compared as bit patterns, in step with the hash: 0.0 and -0.0 are different
    // entries, while two NaNs with the same bits are equal.
    if (size == 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x == y;
    }
    return std::memcmp(a, b, size) == 0;
}

} // namespace

// Clears the borrowed text pointer first, so that retval is destroyed without holding an address
// inside bf.
ValueCache::~ValueCache() {
    release_borrowed();
}

uint32_t ValueCache::fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = FNV_BASIS;
    for (size_t i = 0; i < size; i++) {
        h ^= data[i];
        h *= FNV_PRIME;
    }
    return h;
}

// Strings are not copied: bytes points at the value's own text, which has to stay unchanged while
// d is in use.
void ValueCache::value_data(const VAL_ENTRY* val, Data* d) {
    // Strings and numbers are NULL exactly by their flag; the date types also by the no-date
    // value, which their Null knows.
    FieldType type = val->ValType();
    d->null = type >= FldType_Date ? value_is_null(val) : val->null_flag != 0;
    switch (type) {
    case FldType_String: {
        auto* s = static_cast<const STRING_VAL_ENTRY*>(val);
        d->bytes = reinterpret_cast<const uint8_t*>(s->Text());
        // A text of 3 characters gives 4 bytes with its NUL. A string without sv counts as 1 byte,
        // so the size is never 0, which set_val insists on.
        d->size = s->sv ? s->length + 1 : 1;
        return;
    }
    case FldType_Int:
        std::memcpy(d->number, &static_cast<const INT_VAL_ENTRY*>(val)->value, sizeof(int32_t));
        d->size = sizeof(int32_t);
        break;
    case FldType_Double:
        std::memcpy(d->number, &static_cast<const DOUBLE_VAL_ENTRY*>(val)->value, sizeof(double));
        d->size = sizeof(double);
        break;
    default: // the date types; callers have checked the type
        std::memcpy(d->number, &static_cast<const XTIME_VAL_ENTRY*>(val)->value, sizeof(xtime_t));
        d->size = sizeof(xtime_t);
        break;
    }
    // Points into the same Data, so a copy of the struct would still refer to the number of the
    // original.
    d->bytes = d->number;
}

// A NULL ignores its data bytes and goes to one fixed bucket, 873244444 & 1023 = 796, because find
// treats all NULLs as equal.
uint32_t ValueCache::bucket_of(const Data& d) {
    uint32_t h;
    if (d.null)
        h = NULL_HASH;
    else if (d.size == sizeof(int32_t)) // the common sizes with a loop the compiler unrolls
        h = fnv1a(d.bytes, sizeof(int32_t));
    else if (d.size == sizeof(double))
        h = fnv1a(d.bytes, sizeof(double));
    else
        h = fnv1a(d.bytes, d.size);
    // The mask works as a remainder only while BUCKETS is a power of two. A single zero byte
    // hashes to 0x050c5d1f and lands in bucket 0x11f, which is 287.
    return h & (BUCKETS - 1);
}

bool ValueCache::find(const Data& d) const {
    uint32_t i = hash[bucket_of(d)];
    if (val_fixed_size != 0) {
        // Entries of one size: chain word, null byte, data. Walked in place while every entry
        // lies inside the used bytes; anything else takes the checked decoding below.
        const uint64_t entry_size = WORD + 1 + uint64_t{val_fixed_size};
        // i is at least 1 here, so i - 1 cannot wrap, and the sum is made in 64 bits.
        while (i != 0 && i - 1 + entry_size <= bf_used) {
            const uint8_t* p = bf.get() + (i - 1);
            bool null = p[WORD] != 0;
            if (null ? d.null
                     : !d.null && val_fixed_size == d.size && same_bytes(p + WORD + 1, d.bytes, d.size))
                return true;
            // The chain leads to an entry written earlier, at a smaller offset, so the walk ends
            // at 0.
            i = read_word(p);
        }
    }
    // Strings start here. A fixed-size walk that ran to its end arrives with i = 0 and skips the
    // loop.
    while (i != 0) {
        Entry e;
        if (NextEntry(&e, i - 1) == 0)
            PANIC("i != 0");
        if (e.null ? d.null : !d.null && e.size == d.size && same_bytes(e.data, d.bytes, d.size))
            return true;
        i = e.chain;
    }
    return false;
}

int ValueCache::use_hash() {
    if (hash)
        PANIC("!hash");
    // Entries written without chain words cannot be chained afterwards.
    if (bf_used != 0)
        PANIC("bf_used == 0");
    // The heads have to start zeroed, since 0 marks an empty bucket.
    void* heads = val_calloc(BUCKETS, WORD);
    if (heads == nullptr) {
        gdebug_printf('K', 0, "ValueCache::use_hash() memory allocation failed (%u bytes)", BUCKETS * WORD);
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    }
    hash.reset(static_cast<uint32_t*>(heads));
    return 0;
}

int ValueCache::put_val(const VAL_ENTRY* val) {
    if (val == nullptr)
        PANIC("val");
    FieldType type = val->ValType();
    // retval is created once and stays even if the append below fails, so the type is fixed from
    // then on.
    if (!retval) {
        int rc;
        switch (type) {
        case FldType_String:
            rc = SetupSTRING_VAL(&retval);
            break;
        case FldType_Int:
            rc = SetupINT_VAL(&retval);
            break;
        case FldType_Double:
            rc = SetupDOUBLE_VAL(&retval);
            break;
        case FldType_Date:
            rc = SetupDATE_VAL(&retval);
            break;
        case FldType_Time:
            rc = SetupTIME_VAL(&retval);
            break;
        case FldType_Timestamp:
            rc = SetupTIMESTAMP_VAL(&retval);
            break;
        default:
            PANIC("ValueCache::put_val() invalid data type");
        }
        if (rc != 0)
            return rc;
    } else if (type != retval->ValType()) {
        PANIC("val_type == retval->val_type");
    }

    Data d;
    value_data(val, &d);
    bool strings = type == FldType_String;
    // Size 0 marks a string cache, whose entries carry their own length; NextEntry chooses the
    // layout by this field.
    if (bf_used == 0)
        val_fixed_size = strings ? 0 : static_cast<uint32_t>(d.size);
    else if (strings && val_fixed_size != 0)
        PANIC("val_fixed_size == 0");
    else if (!strings && val_fixed_size != d.size)
        PANIC("val_fixed_size == size");

    // Duplicates leave before any size is computed, so they cannot fail for lack of memory.
    // Without the index they are appended again.
    if (hash && find(d))
        return 0;

    // In a hashed cache an Int takes 4 + 1 + 4 = 9 bytes, and the text "abc" takes 4 + 4 + 1 + 4 =
    // 13.
    uint64_t end = uint64_t{bf_used} + (strings ? WORD : 0) + (hash ? WORD : 0) + 1 + d.size;
    // Tested before the casts to 32 bits below, which would otherwise cut the sum.
    if (end > UINT32_MAX) {
        gdebug_printf('K', 0, "ValueCache::put_val() max. size exceeded (%u + %u bytes)", bf_used,
                      trace_number(d.size));
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    }
    if (end > bf_size) {
        if (end > MAX_SIZE) {
            gdebug_printf('K', 0, "ValueCache::put_val() max. size exceeded (%u bytes, max: %u)",
                          static_cast<unsigned>(end), MAX_SIZE);
            return EXPR_FAIL(Q_NOMEMORY, nullptr);
        }
        // Rounds up to whole steps: 65536 stays 65536 and 65537 becomes 131072. MAX_SIZE is itself
        // a multiple of GROW_STEP, so the rounding cannot pass it.
        uint32_t rounded = static_cast<uint32_t>((end + GROW_STEP - 1) / GROW_STEP * GROW_STEP);
        if (!resize(rounded)) {
            gdebug_printf('K', 0, "ValueCache::put_val() memory allocation failed (%u bytes)", rounded);
            return EXPR_FAIL(Q_NOMEMORY, nullptr);
        }
    }

    // Taken only after the growth, because resize may move the buffer. The order of the parts
    // written from here must match what NextEntry reads.
    uint8_t* p = bf.get() + bf_used;
    if (strings) {
        write_word(p, static_cast<uint32_t>(d.size));
        p += WORD;
    }
    if (hash) {
        // The new entry chains to the old head and becomes the head itself. The entry at offset 0
        // is stored as 1, which keeps 0 free for the end.
        uint32_t& head = hash[bucket_of(d)];
        write_word(p, head);
        p += WORD;
        head = bf_used + 1;
    }
    *p++ = d.null ? 1 : 0;
    // A NULL writes its data bytes as well, so fixed-size entries keep one length.
    std::memcpy(p, d.bytes, d.size);
    count++;
    bf_used = static_cast<uint32_t>(end);
    return 0;
}

int ValueCache::shrink() {
    // An empty buffer is left alone: a reallocation to 0 bytes may free it.
    if (bf_used == 0 || bf_used >= bf_size)
        return 0;
    if (!resize(bf_used)) {
        gdebug_printf('K', 0, "ValueCache::shrink() memory allocation failed (%u bytes)", bf_used);
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    }
    return 0;
}

// Stores nothing, it only looks the value up. The empty cache answers before the other checks
// because it may have neither retval nor index yet.
bool ValueCache::put(const VAL_ENTRY* val) {
    if (val == nullptr)
        PANIC("val");
    if (count == 0)
        return false;
    if (!retval)
        PANIC("retval");
    FieldType type = val->ValType();
    if (type != retval->ValType())
        PANIC("val->val_type == retval->val_type");
    if (!hash)
        PANIC("hash");
    if (type < FldType_String || type > FldType_Timestamp)
        PANIC("ValueCache::put() invalid data type");
    Data d;
    value_data(val, &d);
    return find(d);
}

// The last entry answers bf_used, and only the call after it answers 0. Two hashed Ints are walked
// as 0, 9, 18, 0.
uint32_t ValueCache::set_val(VAL_ENTRY** out, uint32_t offset) {
    if (out == nullptr)
        PANIC("rval_p");
    Entry e;
    uint32_t next = count == 0 ? 0 : NextEntry(&e, offset);
    if (next == 0) {
        *out = nullptr;
        return 0;
    }
    if (!retval)
        PANIC("retval");
    // Only the flag is set for a NULL; the value or text of the entry loaded before stays in
    // retval.
    if (e.null) {
        retval->null_flag = 1;
    } else {
        retval->null_flag = 0;
        switch (retval->ValType()) {
        case FldType_String: {
            if (e.size == 0)
                PANIC("entry.size");
            auto* s = static_cast<STRING_VAL_ENTRY*>(retval.get());
            // Borrowed from the buffer, valid until it moves; the destructor gives it back.
            s->sv = const_cast<char*>(reinterpret_cast<const char*>(e.data));
            s->length = e.size - 1;
            break;
        }
        case FldType_Int:
            if (e.size != sizeof(int32_t))
                PANIC("entry.size == sizeof(int)");
            std::memcpy(&static_cast<INT_VAL_ENTRY*>(retval.get())->value, e.data, sizeof(int32_t));
            break;
        case FldType_Double:
            if (e.size != sizeof(double))
                PANIC("entry.size == sizeof(double)");
            std::memcpy(&static_cast<DOUBLE_VAL_ENTRY*>(retval.get())->value, e.data, sizeof(double));
            break;
        case FldType_Date:
        case FldType_Time:
        case FldType_Timestamp:
            if (e.size != sizeof(xtime_t))
                PANIC("entry.size == sizeof(xtime_t)");
            std::memcpy(&static_cast<XTIME_VAL_ENTRY*>(retval.get())->value, e.data, sizeof(xtime_t));
            break;
        default:
            PANIC("ValueCache::set_val() invalid data type");
        }
    }
    *out = retval.get();
    return next;
}

uint32_t ValueCache::NextEntry(Entry* entry, uint32_t offset) const {
    if (offset == bf_used)
        return 0;
    if (!bf)
        PANIC("bf");
    // Every position is checked against bf_used before it is read, in 64 bits.
    uint64_t p = offset;
    uint32_t length = val_fixed_size;
    if (val_fixed_size == 0) {
        // Equality is refused as well, since at least the null byte has to follow the word.
        if (p + WORD >= bf_used)
            PANIC("p - bf + sizeof(u_int32_t) < bf_used");
        length = read_word(bf.get() + p);
        p += WORD;
    }
    uint32_t chain = 0;
    if (hash) {
        if (p + WORD >= bf_used)
            PANIC("p - bf + sizeof(u_int32_t) < bf_used");
        chain = read_word(bf.get() + p);
        p += WORD;
    }
    uint64_t next = p + 1 + length;
    if (next > bf_used)
        PANIC("next <= bf_used");
    entry->data = bf.get() + p + 1;
    entry->size = length;
    entry->chain = chain;
    entry->null = bf[p] != 0;
    return static_cast<uint32_t>(next);
}

// On failure bf, bf_size and a borrowed text are left as they were, which lets put_val report the
// error with its entries intact.
bool ValueCache::resize(uint32_t new_size) {
    void* moved = val_realloc(bf.get(), new_size);
    if (moved == nullptr)
        return false;
    (void)bf.release(); // realloc has taken the old block over
    bf.reset(static_cast<uint8_t*>(moved));
    bf_size = new_size;
    release_borrowed();
    return true;
}

// Only a string retval holds an address in the buffer; numbers and dates are copies. The text is
// gone until set_val loads an entry again.
void ValueCache::release_borrowed() {
    if (retval && retval->ValType() == FldType_String) {
        auto* s = static_cast<STRING_VAL_ENTRY*>(retval.get());
        s->sv = nullptr;
        s->length = 0;
    }
}
