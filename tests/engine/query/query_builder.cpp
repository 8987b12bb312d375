// QueryBuilder: hand-made queries over the executor, built as the parser builds them.
#include "engine/query/query_builder.h"

#include <gtest/gtest.h>

#include "engine/mgmt/vdb.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/expr_arith.h"
#include "expr/expr_logical.h"
#include "expr/field_value.h"
#include "expr/predicates/compare.h"
#include "expr/predicates/isnull.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_setup.h"

namespace query_test {

// Parameters count from 1: with two values, number 2 reads params[1], and 0 or 3 is refused with
// Q_INVARG, both returned and left in q_status.
int ParamStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    if (param_no < 1 || static_cast<size_t>(param_no) > params.size())
        return q_status = Q_INVARG;
    return SetupINT_VAL(out, params[static_cast<size_t>(param_no) - 1]);
}

// Returns the entry's number, which Column and Col expect.
int QueryBuilder::From(VDb* db, const char* table, bool outer) {
    auto ref = std::make_unique<TableRef>();
    ref->table = table;
    ref->db = db;
    ref->hdl = TableHdl{0, db->FindTable(table)};
    EXPECT_GE(ref->hdl.table_idx, 0) << table;
    // Read before AddTable counts the new entry, so it is 1 + the number of the entry just before:
    // an outer-joined third table gets 2, meaning entry 1. For the first table it is 0, no
    // dependency.
    ref->oj_dep = outer ? q_->table_cnt : 0;
    q_->AddTable(std::move(ref));
    return q_->table_cnt - 1;
}

// The entry only points to the subquery and has no table handle, which is why Column looks at
// subquery first.
int QueryBuilder::FromQuery(QuerySpec* sub) {
    auto ref = std::make_unique<TableRef>();
    ref->subquery = sub;
    q_->AddTable(std::move(ref));
    return q_->table_cnt - 1;
}

// Returns one FIELD_VALUE per entry, column and element: a repeated request gets the existing one,
// so all links to a column read the same value and it is listed once in field_list.
FIELD_VALUE* QueryBuilder::Column(int entry, const char* column, int element) {
    for (Ref& r : refs_)
        if (r.entry == entry && r.column == column && r.element == element)
            return r.fv;
    TableRef& t = *q_->tables[static_cast<size_t>(entry)];
    auto* fv = new FIELD_VALUE();
    if (t.subquery != nullptr) {
        // A column of a FROM subquery names the subquery's result column of that title, whose
        // values it takes row by row.
        for (size_t n = 0; n < t.subquery->columns.size(); n++) {
            QueryColumn& c = *t.subquery->columns[n];
            if (c.title != column)
                continue;
            FieldInfo info;
            EXPECT_EQ(c.expr->Info(&info), 0) << column;
            // There is no database or table behind the column, so those parts of the handle are -1
            // and the item is the column's position in the subquery.
            fv->ReadFrom(c.expr.get(), FieldHdl{-1, -1, static_cast<int>(n), -1}, IdxHdl{entry});
            fv->SetInfo(info);
        }
        // The source is set only when a title matched, so this catches a misspelt column name.
        EXPECT_NE(fv->source, nullptr) << column;
        q_->field_list.push_back(fv);
    } else {
        // A negative element means the column as a whole; the search is told whether a single
        // element is wanted.
        int field = t.db->FindField(t.hdl.table_idx, column, element < 0 ? 0 : 1);
        EXPECT_GE(field, 0) << column;
        FieldHdl hdl{0, t.hdl.table_idx, field, element};
        FieldInfo info;
        t.db->GetFieldInfo(hdl, &info);
        fv->SetFieldId(hdl);
        fv->SetOccIdx(IdxHdl{entry});
        fv->SetInfo(info);
        q_->field_list.push_back(fv);
    }
    refs_.push_back({entry, column, element, fv});
    return fv;
}

// Each use in an expression gets its own link node, while the value behind it is shared.
ExprPtr QueryBuilder::Col(int entry, const char* column, int element) {
    FIELD_VALUE* fv = Column(entry, column, element);
    return std::make_unique<FIELD_LINK>(fv, Expr_FIELD_LINK);
}

// Works only on a builder made by Subquery, as it resolves the column in the outer query through
// up_.
ExprPtr QueryBuilder::OuterCol(int entry, const char* column) {
    FIELD_VALUE* fv = up_->Column(entry, column);
    // Made before WeakenLinks is called, so that the new link is weakened along with the earlier
    // ones.
    auto link = std::make_unique<FIELD_LINK>(fv, Expr_FIELD_LINK);
    // The subquery holds the outer column from now on; every link to it turns weak.
    fv->WeakenLinks();
    // The column is entered on both sides: among the links of the subquery and among the
    // correlated columns of the outer query.
    q_->link_list.push_back(fv);
    up_->q_->corr_list.push_back(fv);
    return link;
}

void QueryBuilder::Select(ExprPtr expr, const char* title) {
    auto col = std::make_unique<QueryColumn>();
    col->title = title;
    // The expression adds its aggregates to the query's list, and one of them in any column marks
    // the whole query. This and Info have to run before expr is moved into the column.
    expr->SetupCalcList(q_->calc_list);
    if (!q_->calc_list.empty())
        q_->flags |= QuerySpec::kAggFlag;
    expr->Info(&col->info);
    col->expr = std::move(expr);
    q_->AddColumn(std::move(col));
    // Follows AddColumn, which has counted the column by then, so col_cnt - 1 is its position.
    q_->columns.back()->SetDefaultTitle(q_->col_cnt - 1);
}

// The outer query owns the subquery; the caller gets a plain pointer and a builder for it. That
// builder keeps a pointer to this one, which must outlive it.
QuerySpec* QueryBuilder::Subquery(std::unique_ptr<QueryBuilder>* out) {
    auto sub = std::make_unique<QuerySpec>();
    QuerySpec* s = sub.get();
    s->query_up = q_; // as the parser links a subquery to the query it stands in
    q_->AddSubquery(std::move(sub));
    *out = std::make_unique<QueryBuilder>(s, this);
    return s;
}

namespace {

template <class T> ExprPtr binary(ExprPtr l, ExprPtr r) {
    auto node = std::make_unique<T>();
    node->SetLeft(std::move(l));
    node->SetRight(std::move(r));
    return node;
}

template <class T> ExprPtr unary(ExprPtr operand) {
    auto node = std::make_unique<T>();
    node->expr = std::move(operand);
    return node;
}

} // namespace

ExprPtr Int(int v) {
    ValPtr p;
    SetupINT_VAL(&p, v);
    return p;
}

ExprPtr Str(const char* text) {
    ValPtr p;
    SetupSTRING_VAL(&p, text);
    return p;
}

// The null still has a type: it is an integer value marked as null.
ExprPtr Null() {
    ValPtr p;
    SetupINT_VAL(&p);
    p->SetNull();
    return p;
}

// n counts from 1, as ParamStmt::GetParamValue expects.
ExprPtr Param(int n) {
    ValPtr p;
    SetupPARAM_VAL(&p);
    static_cast<PARAM_VAL_ENTRY*>(p.get())->SetParamNo(n);
    return p;
}

ExprPtr Eq(ExprPtr l, ExprPtr r) {
    return binary<EXPR_REL_EQ>(std::move(l), std::move(r));
}
ExprPtr Gt(ExprPtr l, ExprPtr r) {
    return binary<EXPR_REL_GT>(std::move(l), std::move(r));
}
ExprPtr Lt(ExprPtr l, ExprPtr r) {
    return binary<EXPR_REL_LT>(std::move(l), std::move(r));
}
ExprPtr And(ExprPtr l, ExprPtr r) {
    return binary<EXPR_COND_AND>(std::move(l), std::move(r));
}
ExprPtr Or(ExprPtr l, ExprPtr r) {
    return binary<EXPR_COND_OR>(std::move(l), std::move(r));
}
ExprPtr Add(ExprPtr l, ExprPtr r) {
    return binary<EXPR_BINARY_ADD>(std::move(l), std::move(r));
}
ExprPtr Count(ExprPtr operand) {
    return unary<EXPR_CALC_COUNT>(std::move(operand));
}
ExprPtr Sum(ExprPtr operand) {
    return unary<EXPR_CALC_SUM>(std::move(operand));
}
ExprPtr IsNull(ExprPtr operand) {
    return unary<EXPR_UNARY_ISNULL>(std::move(operand));
}
// Exists and Scalar take the pointer returned by Subquery and leave the ownership with the outer
// query.
ExprPtr Exists(QuerySpec* sub) {
    return std::make_unique<EXPR_QUERY_EXISTS>(sub);
}
ExprPtr Scalar(QuerySpec* sub) {
    return std::make_unique<EXPR_QUERY>(sub);
}

// Gives each row as one string with | between columns and - for null: 7, null and "ab" become
// "7|-|ab". The end of the rows and an error both stop the loop, so the caller has to look at
// status to tell them apart.
std::vector<std::string> FetchAll(QuerySpec* q, int* status) {
    std::vector<std::string> rows;
    // Keeps a query that never ends from hanging the test; reaching the limit is reported as a
    // failure.
    for (int guard = 0; guard < 1000; guard++) {
        if (q->Fetch() != 0) {
            *status = q_status;
            return rows;
        }
        std::string row;
        for (auto& c : q->columns) {
            VAL_ENTRY* v = c->expr->Result();
            if (!row.empty())
                row += '|';
            if (v->Null()) {
                row += '-';
            } else if (v->ValType() == FldType_Int) {
                int32_t i = 0;
                v->GetInt(&i);
                row += std::to_string(i);
            } else if (v->ValType() == FldType_String) {
                const auto* sv = static_cast<STRING_VAL_ENTRY*>(v);
                // The stored length is used, so the text need not end at a zero byte.
                row.append(sv->Text(), sv->length);
            } else {
                // Other types as their SQL text.
                char text[128];
                int length = 0;
                // The first call has no buffer and only measures. A text of 128 bytes or more
                // would not fit with its end and is shown as "?"; for a shorter one length goes
                // back to 0 before the real call.
                v->Dump(nullptr, &length);
                if (length >= static_cast<int>(sizeof text)) {
                    row += "?";
                    continue;
                }
                length = 0;
                v->Dump(text, &length);
                row.append(text, static_cast<size_t>(length));
            }
        }
        rows.push_back(row);
    }
    ADD_FAILURE() << "more than 1000 rows";
    *status = q_status;
    return rows;
}

} // namespace query_test
