// The LIKE access path of ImageDb6: at every start it decides how the pattern is served: by the
// index with the pattern's literal prefix, by one full-text word ('%word%'), or by a serial scan.
// The full-text and serial alternatives borrow the path's table context while they run.
#include <cstring>

#include "common/gdebug.h"
#include "engine/image/access.h"
#include "engine/mgmt/optim_candidate.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/panic.h"
#include "expr/predicates/like.h"

// Chooses at Start how a LIKE is answered, and hands the work to another path object when the
// index does not serve it. Start extracts the literal prefix into key_buf, tries FtsWord when
// there is no index or no prefix for it, and otherwise fills index_op or builds a serial scan.
// While alt_acc exists it holds the table context, so Init, Reset and Start first call
// DropAlternative to take the context back.
ImageDb6::LikeAccess::~LikeAccess() = default;

void ImageDb6::LikeAccess::DropAlternative() {
    if (!alt_acc)
        return;
    TakeContext(*alt_acc);
    alt_acc.reset();
}

int ImageDb6::LikeAccess::Init(FieldList* fields) {
    DropAlternative();
    return KeyedInit(fields);
}

void ImageDb6::LikeAccess::Reset() {
    DropAlternative();
    KeyedReset();
}

bool ImageDb6::LikeAccess::GrowKey(int n) {
    if (n <= buf_cap && key_buf)
        return true;
    key_buf.reset(new char[static_cast<size_t>(n)]());
    buf_cap = n;
    return true;
}

// Rewrites the pattern into key_buf as a full-text key and returns its length, or 0 when the
// pattern is not one plain word ending in '%'. '%wal%' becomes '@wal@' with length 5 and 'wal%'
// becomes 'wal@', provided 3 characters lie within min_len and max_len.
int ImageDb6::LikeAccess::FtsWord(const char* pattern, int length) {
    char esc = static_cast<EXPR_REL_LIKE*>(condition)->escape;
    bool lead = pattern[0] == '%';
    if (length <= 1 + (lead ? 1 : 0) || pattern[length - 1] != '%')
        return 0;
    GrowKey(length + 2);
    char* out = key_buf.get();
    int w = 0;
    if (lead)
        out[w++] = '@';
    int d = 0;
    for (int i = lead ? 1 : 0; i < length - 1; ++i) {
        unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (esc != 0 && c == static_cast<unsigned char>(esc)) {
            // The escape would cover the closing '%', which is then a literal and no wildcard.
            if (i + 1 >= length - 1)
                return 0;
            c = static_cast<unsigned char>(pattern[++i]);
        }
        // Words of the full-text index are runs of letters and digits.
        if (!nls_isalpha(c) && !(c >= '0' && c <= '9'))
            return 0;
        out[w++] = static_cast<char>(c);
        ++d;
    }
    if (d < min_len || d > max_len)
        return 0;
    out[w++] = '@';
    return w;
}

int ImageDb6::LikeAccess::Start() {
    DropAlternative();
    auto* like = static_cast<EXPR_REL_LIKE*>(condition);
    const char* pattern = like->PatternText();
    int length = pattern != nullptr ? static_cast<int>(std::strlen(pattern)) : 0;
    char esc = like->escape;

    // The literal start of the pattern, up to the key's length.
    int n = 0;
    if (pattern != nullptr && key_len > 0) {
        GrowKey(key_len);
        char* out = key_buf.get();
        for (int i = 0; i < length && n < key_len; ++i) {
            char c = pattern[i];
            if (esc != 0 && c == esc) {
                // An escape at the very end has nothing to escape and is taken literally.
                if (i + 1 >= length) {
                    out[n++] = c;
                    break;
                }
                out[n++] = pattern[++i];
                continue;
            }
            if (c == '%' || c == '_')
                break;
            out[n++] = c;
        }
    }
    prefix_len = n;

    // FtsWord overwrites the prefix in key_buf, which costs nothing here: without an index the
    // prefix has no use, and with one this branch needs n to be 0.
    if (pattern != nullptr && fts_fldno >= 0 && (!index_op || (n == 0 && pattern[0] == '%'))) {
        if (int w = FtsWord(pattern, length)) {
            gdebug_printf('S', 2, "LIKE: use FTS, fld#=%d", fts_fldno);
            auto fts = std::make_unique<FtsAccess>(db, TableHdl{}, ctx.occ, nullptr, ctx.outer);
            // The key is set before the context moves, so a failure returns with the context still
            // in this path.
            if (int rc = fts->keys.SetValue(key_buf.get(), w, fts_fldno))
                return rc;
            fts->TakeContext(*this);
            alt_acc = std::move(fts);
            return alt_acc->Start();
        }
    }
    if (index_op && n > 0) {
        Access::Start();
        // The buffer may be left from an earlier start, so the bytes behind the prefix are
        // cleared.
        std::memset(key_buf.get() + n, 0, static_cast<size_t>(buf_cap - n));
        index_op->op = 3;
        index_op->key = key_buf.get();
        index_op->key_len = n;
        return 0;
    }
    gdebug_printf('S', 2, "LIKE: fallback to sequential access");
    auto seq = std::make_unique<SeqAccess>(db, TableHdl{}, ctx.occ, ctx.outer);
    seq->TakeContext(*this);
    alt_acc = std::move(seq);
    return alt_acc->Start();
}

// A candidate needs an index or a full-text field, not both. SetupIndexAccess comes first because
// index_op is written right after it.
VAccess* ImageDb6::AddLikeAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    if (cand == nullptr)
        PANIC("ctx.flags & Acc_HasIndex");
    auto path = std::make_unique<LikeAccess>(this, hdl, occ, outer);
    SetupIndexAccess(path.get(), hdl, occ, *cand);
    if (cand->flags & Acc_HasIndex) {
        path->index_op->op = 3;
    } else if (cand->fts_fldno < 0) {
        PANIC("ctx.fts_fldno >= 0");
    }
    path->condition = cand->other;
    path->fts_fldno = cand->fts_fldno;
    path->max_len = cand->fts_max_len;
    path->min_len = cand->fts_min_len;
    return path.release();
}
