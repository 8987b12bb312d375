// The live-server fixture of the access-path tests.
#include "engine/image/access_live.h"

#include <filesystem>

#include "engine/util/nls_ctype.h"
#include "expr/expr_codes.h"
#include "expr/optim_key.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/like.h"
#include "expr/values/val_setup.h"

namespace image_test {

// Opens a database on a live server, builds column references, values, candidates and access paths
// by hand, and drives a path to the record numbers it delivers. Open or OpenGenerated must come
// first, since the other helpers reach the server through db_. Column adds each reference to
// fields_, the list that ReadAll and Pass hand to the database, so a column that a path is to load
// must exist before that path is initialised. Keep and Own hold values and paths until the test
// ends.
void AccessLive::Open(std::vector<std::string> more) {
    nls_set_charset("ISO8859-1"); // as a session picks it: the full-text word test needs it
    ASSERT_TRUE(Start("0x4010", std::move(more), VREX_SOURCE_DIR "/tests/fixtures"));
    db_ = OpenDirect("keyed", 0);
}

void AccessLive::OpenGenerated(const std::string& schema,
                               const std::vector<std::pair<std::string, std::string>>& files,
                               std::vector<std::string> more) {
    // The folder name, the "big/" prefix of each file and the name given to OpenDirect must agree,
    // because root_ itself is the directory handed to the server.
    std::filesystem::create_directories(root_.file("big"));
    root_.write("big/schema", schema);
    for (const auto& [name, text] : files)
        root_.write("big/" + name, text);
    nls_set_charset("ISO8859-1");
    ASSERT_TRUE(Start("0x4010", std::move(more), root_.path()));
    db_ = OpenDirect("big", 0);
}

FIELD_VALUE* AccessLive::Column(const char* table, const char* name, int occ, int element) {
    int t = TableIdx(*db_, table);
    // A negative element asks for a plain column (kind 0), any other for an array column (kind 1);
    // FindField answers -1 when the kind does not match.
    int field = db_->FindField(t, name, element < 0 ? 0 : 1);
    EXPECT_GE(field, 0) << name;
    FieldHdl hdl{0, t, field, element};
    FieldInfo info;
    EXPECT_EQ(db_->GetFieldInfo(hdl, &info), 0) << name;
    auto f = std::make_unique<FIELD_VALUE>();
    f->SetInfo(info);
    f->SetFieldId(hdl);
    f->SetOccIdx(IdxHdl{occ});
    // The vector holds owning pointers, so the raw pointer in fields_ and the one returned stay
    // valid as more columns are added.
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
    // The caller's flags are kept and Acc_HasIndex is only added, so a key without an index still
    // yields a candidate; Keyed is what turns that into a failure.
    c.flags = flags | (db_->GetIndexRef(req, &ref) ? Acc_HasIndex : 0);
    c.len = len;
    c.key_item = ref.key_item;
    if (op == Expr_REL_LIKE)
        c.fts_fldno = db_->GetFtsField(key->FieldId(), &c.fts_max_len, &c.fts_min_len);
    return c;
}

namespace {

// Skips the type letter and the colon: "i:5" leaves "5" and gives the integer 5. The whole word
// "null" is tested first, so "s:null" is still a text.
ValPtr new_val(const std::string& token) {
    ValPtr p;
    if (token == "null")
        SetupINT_VAL(&p);
    else if (token[0] == 'i')
        SetupINT_VAL(&p, std::stoi(token.substr(2)));
    else if (token[0] == 'd')
        SetupDOUBLE_VAL(&p, std::stod(token.substr(2)));
    else
        SetupSTRING_VAL(&p, token.substr(2).c_str());
    return p;
}

} // namespace

EXPR* AccessLive::Val(const std::string& token) {
    return Keep(new_val(token));
}

VAccess* AccessLive::Keyed(const char* table, const char* column, int op, std::vector<std::string> values,
                           FIELD_VALUE** rid, int flags) {
    // The key column goes into fields_ before the record number; the trace test expects them at
    // positions 0 and 1.
    FIELD_VALUE* key = Column(table, column);
    *rid = RowId(table);
    EXPR* other = nullptr;
    if (op == Expr_REL_BETWEEN) {
        auto node = std::make_unique<EXPR_REL_BETWEEN>();
        for (int i = 0; i < 2; ++i)
            node->SetParam(i, new_val(values[static_cast<size_t>(i)]));
        other = Keep(std::move(node));
    } else if (op == Expr_REL_IN) {
        auto node = std::make_unique<EXPR_REL_IN>();
        for (const std::string& t : values)
            node->AddValue(new_val(t));
        other = Keep(std::move(node));
    } else if (op == Expr_REL_LIKE) {
        auto node = std::make_unique<EXPR_REL_LIKE>();
        // The pattern is taken as it stands, without the "s:" that new_val would strip.
        SetupSTRING_VAL(&node->pattern, values[0].c_str());
        other = Keep(std::move(node));
    } else {
        other = Val(values[0]);
    }
    OptimCandidate c = Cand(key, other, op, flags);
    // A LIKE needs no index here, as it can read through full text or fall back to the serial
    // scan.
    if (op != Expr_REL_LIKE && !(c.flags & Acc_HasIndex)) {
        ADD_FAILURE() << column << " not served";
        return nullptr;
    }
    TableHdl t = Table(table);
    switch (op) {
    case Expr_REL_BETWEEN:
        return Own(db_->AddBetweenAccess(t, IdxHdl{0}, &c, 0));
    case Expr_REL_IN:
        return Own(db_->AddInAccess(t, IdxHdl{0}, &c, 0));
    case Expr_REL_LIKE:
        return Own(db_->AddLikeAccess(t, IdxHdl{0}, &c, 0));
    default: {
        // Indexed by the distance from Expr_REL_EQ, so the six codes must follow one another in
        // this order: >= is 5 further on and gives 8.
        static const int relop[] = {1, 0, 5, 6, 7, 8}; // =, <>, <, <=, >, >=
        return Own(db_->AddRelAccess(t, IdxHdl{0}, relop[op - Expr_REL_EQ], &c, 0));
    }
    }
}

VAccess* AccessLive::Own(VAccess* path) {
    EXPECT_NE(path, nullptr);
    // paths_ is declared after db_, columns_ and values_, so the paths are destroyed before what
    // they refer to.
    paths_.emplace_back(path);
    return path;
}

// A failed start gives {-2} alone, which keeps it apart from the -1 that a failed fetch adds after
// the rows already read.
std::vector<int> AccessLive::Pass(VAccess* path, FIELD_VALUE* rid) {
    std::vector<int> rows;
    if (db_->StartAccess(path) != 0)
        return {-2};
    // The bound stops a path that never reports its end from hanging the test.
    for (int guard = 0; guard < 100000; ++guard) {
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
