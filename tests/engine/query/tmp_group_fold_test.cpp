// Rows of existing groups folded straight into their stored records: COUNT, SUM, MIN and MAX over
// Int and Double operands give what the aggregates' own steps give (NULLs before and between
// values, wrapping Int sums, NaN) and leave the nodes in the same state when delivered, a row
// whose value has another type than planned goes through the nodes, and a table with an
// aggregate that cannot fold takes every row through the nodes.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/query/tmp_support.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_setup.h"

namespace {

using tmp_test::Column;
using tmp_test::TmpDirTest;

struct Row {
    int key;
    bool null;
    double x;
    bool as_int = false; // the value comes as an Int whatever the column's type
};

// COUNT(*), COUNT(v), SUM(v), MIN(v) and MAX(v) over one column type, and AVG(v) when asked; each
// node owns its own operand column, all set to the row's value.
class Aggregates {
  public:
    Aggregates(FieldType type, bool with_avg) {
        auto* star = new EXPR_CALC_COUNT();
        ValPtr zero;
        SetupINT_VAL(&zero, 0);
        star->expr = std::move(zero);
        Add(star);
        Add(Operand(new EXPR_CALC_COUNT(), type));
        Add(Operand(new EXPR_CALC_SUM(), type));
        Add(Operand(new EXPR_CALC_MIN(), type));
        Add(Operand(new EXPR_CALC_MAX(), type));
        if (with_avg)
            Add(Operand(new EXPR_CALC_AVG(), type));
        for (EXPR_UNARY_CALC* a : list) {
            a->Reset(nullptr);
            FieldInfo info;
            EXPECT_EQ(a->Info(&info), 0);
        }
    }

    void Set(const Row& r) {
        for (Column* c : operands) {
            if (r.as_int)
                SetupINT_VAL(c->ResultAddr(), static_cast<int32_t>(r.x));
            else
                VAL_ENTRY::SetupVAL(c->ResultAddr(), &c->info);
            if (r.null)
                c->SetNull();
            else if (!r.as_int)
                c->info.type == FldType_Int ? c->SetInt(static_cast<int32_t>(r.x)) : c->SetDouble(r.x);
        }
    }

    // The five common results as "count*/count/sum/min/max".
    std::string Text() {
        std::string s;
        for (size_t i = 0; i < 5; i++)
            s += (i ? "/" : "") + tmp_test::value_text(list[i]->Result());
        return s;
    }

    // What a node keeps of a delivered record besides its result: "count,done,intermediate" of
    // each of the five, so a decode that skips the values' set-up can be compared with one that
    // does not.
    std::string State() {
        std::string s;
        for (size_t i = 0; i < 5; i++) {
            EXPR_UNARY_CALC* a = list[i];
            s += (i ? "/" : "") + std::to_string(a->calc_count) + "," + (a->calc_done ? "done" : "open");
            if (VAL_ENTRY* v = Intermediate(a))
                s += "," + tmp_test::value_text(v);
        }
        return s;
    }

    std::vector<EXPR_UNARY_CALC*> list;

  private:
    static VAL_ENTRY* Intermediate(EXPR_UNARY_CALC* a) {
        if (auto* n = dynamic_cast<EXPR_CALC_SUM*>(a))
            return n->ires.get();
        if (auto* n = dynamic_cast<EXPR_CALC_MIN*>(a))
            return n->ires.get();
        if (auto* n = dynamic_cast<EXPR_CALC_MAX*>(a))
            return n->ires.get();
        return nullptr;
    }

    EXPR_UNARY_CALC* Operand(EXPR_UNARY_CALC* node, FieldType type) {
        auto* c = new Column(type);
        node->expr.reset(c);
        operands.push_back(c);
        return node;
    }
    void Add(EXPR_UNARY_CALC* node) {
        owners.emplace_back(node);
        list.push_back(node);
    }

    std::vector<ExprPtr> owners;
    std::vector<Column*> operands; // owned by their nodes
};

// Expression e's value as the group record read last holds it, written as value_text writes the
// decoded value; "unserved" when the record cannot tell.
std::string record_text(const TmpTable& t, EXPR* e) {
    TmpTable::ResultField f;
    if (!t.GroupResultField(e, &f))
        return "unserved";
    PlainValue v;
    t.GroupResultValue(f, &v);
    if (v.null)
        return "NULL";
    return v.type == FldType_Int ? std::to_string(v.i) : std::to_string(v.d);
}

class GroupFoldTest : public TmpDirTest {
  protected:
    // Every group, in key order, as "key:results", through a table with or without AVG (which
    // cannot fold, so with it every record is decoded by the nodes' general steps); states gets
    // each group's node states as loaded.
    std::vector<std::string> Run(FieldType type, bool with_avg, const std::vector<Row>& rows,
                                 std::vector<std::string>* states = nullptr) {
        Column k(FldType_Int);
        Aggregates aggs(type, with_avg);
        TmpTable t;
        EXPECT_EQ(t.AddDataField(&k), 0);
        t.SetupExprList(&aggs.list);
        EXPECT_EQ(t.AddKeyPart(&k, 0), 0);
        EXPECT_EQ(t.GroupInit(1), 0);
        EXPECT_EQ(t.FoldsRows(), !with_avg);
        for (const Row& r : rows) {
            k.SetInt(r.key);
            aggs.Set(r);
            EXPECT_EQ(t.GroupRecord(), 0);
        }
        std::vector<std::string> out;
        while (t.NextRecord() == 0) {
            // The key and the five common aggregates read from the record before it is decoded.
            std::string undecoded = record_text(t, &k);
            for (size_t i = 0; i < 5; i++)
                undecoded += (i ? "/" : ":") + record_text(t, aggs.list[i]);
            EXPECT_EQ(t.LoadRecord(0), 0);
            out.push_back(k.Text() + ":" + aggs.Text());
            EXPECT_EQ(undecoded, out.back());
            if (states != nullptr)
                states->push_back(aggs.State());
        }
        return out;
    }
};

TEST_F(GroupFoldTest, FoldedRecordsMatchTheAggregatesOwnSteps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double int_max = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        FieldType type;
        std::vector<Row> rows;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"int",
         FldType_Int,
         {{1, true, 0},
          {2, false, int_max - 1},
          {1, false, 5},
          {3, true, 0},
          {1, true, 0},
          {2, false, 1},
          {1, false, -3},
          {3, true, 0},
          {1, false, 7}},
         {"1:5/3/9/-3/7", "2:2/2/2147483647/1/2147483646", "3:2/0/NULL/NULL/NULL"}},
        {"double",
         FldType_Double,
         {{1, false, 1.5}, {1, true, 0}, {2, false, nan}, {1, false, -0.25}, {2, false, 1}, {1, false, 2}},
         {"1:4/3/3.250000/-0.250000/2.000000", "2:2/2/nan/nan/nan"}},
        {"an Int value among Doubles",
         FldType_Double,
         {{1, false, 1},
          {1, false, 3},
          {1, false, 2, true},
          {1, true, 0, true},
          {1, false, 0.5},
          {2, true, 0, true}},
         {"1:5/4/6.500000/0.500000/3.000000", "2:1/0/NULL/NULL/NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> folded;
        std::vector<std::string> general;
        EXPECT_EQ(Run(c.type, false, c.rows, &folded), c.want);
        EXPECT_EQ(Run(c.type, true, c.rows, &general), c.want);
        EXPECT_EQ(folded, general);
    }
}

} // namespace
