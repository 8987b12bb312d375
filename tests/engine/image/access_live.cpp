// The live-server fixture of the access-path tests.
#include "engine/image/access_live.h"

#include "expr/expr_codes.h"
#include "expr/optim_key.h"
#include "expr/val_setup.h"

namespace image_test {

void AccessLive::Open(std::vector<std::string> more) {
    ASSERT_TRUE(Start("0x4010", std::move(more), VREX_SOURCE_DIR "/tests/fixtures"));
    db_ = OpenDirect("keyed", 0);
}

FIELD_VALUE* AccessLive::Column(const char* table, const char* name, int occ, int element) {
    int t = TableIdx(*db_, table);
    int field = db_->FindField(t, name, element < 0 ? 0 : 1);
    EXPECT_GE(field, 0) << name;
    FieldHdl hdl{0, t, field, element};
    FieldInfo info;
    EXPECT_EQ(db_->GetFieldInfo(hdl, &info), 0) << name;
    auto f = std::make_unique<FIELD_VALUE>();
    f->SetInfo(info);
    f->SetFieldId(hdl);
    f->SetOccIdx(IdxHdl{occ});
    columns_.push_back(std::move(f));
    fields_.push_back(columns_.back().get());
    return columns_.back().get();
}

FIELD_VALUE* AccessLive::RowId(const char* table, int occ) {
    return Column(table, "ROWID", occ);
}

EXPR* AccessLive::Keep(ExprPtr node) {
    values_.push_back(std::move(node));
    return values_.back().get();
}

EXPR* AccessLive::Int(int v) {
    ValPtr p;
    SetupINT_VAL(&p, v);
    return Keep(std::move(p));
}

EXPR* AccessLive::Dbl(double v) {
    ValPtr p;
    SetupDOUBLE_VAL(&p, v);
    return Keep(std::move(p));
}

EXPR* AccessLive::Str(const char* text) {
    ValPtr p;
    SetupSTRING_VAL(&p, text);
    return Keep(std::move(p));
}

EXPR* AccessLive::Null() {
    ValPtr p;
    SetupINT_VAL(&p);
    return Keep(std::move(p));
}

OptimCandidate AccessLive::Cand(FIELD_VALUE* key, EXPR* other, int op, int flags, int len) {
    OptimKeyInfo req;
    req.field = key;
    req.value = other;
    req.op = op;
    req.flags = flags;
    req.prefix_len = len;
    IndexRef ref;
    OptimCandidate c;
    c.occ = key->OccIdx();
    c.op = op;
    c.key = key;
    c.other = other;
    c.flags = flags | (db_->GetIndexRef(req, &ref) ? Acc_HasIndex : 0);
    c.len = len;
    c.key_item = ref.key_item;
    if (op == Expr_REL_LIKE)
        c.fts_fldno = db_->GetFtsField(key->FieldId(), &c.fts_max_len, &c.fts_min_len);
    return c;
}

VAccess* AccessLive::Own(VAccess* path) {
    EXPECT_NE(path, nullptr);
    paths_.emplace_back(path);
    return path;
}

std::vector<int> AccessLive::Pass(VAccess* path, FIELD_VALUE* rid) {
    std::vector<int> rows;
    if (db_->StartAccess(path) != 0)
        return {-2};
    for (int guard = 0; guard < 1000; ++guard) {
        int r = db_->FetchAccess(path, &fields_);
        if (r == 1)
            return rows;
        if (r != 0) {
            rows.push_back(-1);
            return rows;
        }
        int32_t v = 0;
        rows.push_back(rid->result->Null() ? 0 : (rid->result->GetInt(&v), v));
    }
    ADD_FAILURE() << "no end";
    return rows;
}

std::vector<int> AccessLive::ReadAll(VAccess* path, FIELD_VALUE* rid) {
    EXPECT_EQ(db_->InitAccess(path, &fields_), 0);
    return Pass(path, rid);
}

} // namespace image_test
