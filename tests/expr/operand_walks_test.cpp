// The walks over operands (calc resets, the field, FROM entry and aggregate lists, the DISTINCT
// operand, the field, correlation and constant questions, the full-text list) over a tree that
// mixes one-operand, two-operand and slotted nodes: the order every kind visits its operands in,
// where a walk stops, and how an absent operand counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expr/dump_text.h"
#include "expr/expr_multparam.h"
#include "expr/harness/test_nodes.h"

namespace {

using expr_test::TestBinary;
using expr_test::TestUnary;

// A leaf that writes its id to the tree's log whenever a walk reaches it and gives the answer the
// test sets (answer for the questions and DISTINCT, constant for IsConstExpr).
class Probe : public EXPR {
  public:
    Probe(int id, std::vector<int>* log) : EXPR(Expr_FIELD), id(id), log(log) {}

    ValPtr* ResultAddr() override { return &result; }
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Reset(ParamSource*) override {}
    int Eval() override { return 0; }
    VAL_ENTRY* Result() override { return result.get(); }
    int DeriveInfo(FieldInfo*) override { return 0; }
    void Dump(char* buffer, int* length) override { dump_append(buffer, length, "p"); }

    void ResetCalc(bool) override { Seen(); }
    void ClearCalcDone() override { Seen(); }
    bool IsConstExpr() override { return Seen() && constant; }
    bool HasFieldRef() override { return Seen() && answer; }
    bool NeedsFieldData() override { return Seen() && answer; }
    bool RefersToOcc(const IdxHdl*) override { return Seen() && answer; }
    bool IsCorrelated() override { return Seen() && answer; }
    void SetupFieldList(std::vector<FIELD_VALUE*>&) override { Seen(); }
    void SetupOccList(std::vector<IdxHdl>& list) override { list.push_back(IdxHdl{id}); }
    void SetupCalcList(std::vector<EXPR_UNARY_CALC*>&) override { Seen(); }
    EXPR* DistinctCalcExpr() override { return Seen() && answer ? this : nullptr; }
    bool SetupFtsList(FtsList&, FtsSetupState* state) override {
        contexts.push_back(state->context);
        return Seen() && !answer;
    }

    int id;
    std::vector<int>* log;
    bool answer = false;
    bool constant = true;
    std::vector<int32_t> contexts; // the full-text context each visit found

  private:
    bool Seen() {
        log->push_back(id);
        return true;
    }
};

// A function node of two slots; its operand is set by the test.
class Func : public EXPR_UNARY_MULTPARAM {
  public:
    Func() : EXPR_UNARY_MULTPARAM(Expr_UNARY_NEG, 2) {}
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Dump(char* buffer, int* length) override { dump_append(buffer, length, "F"); }
};

// (twice p1) + F(operand p4; slots p2, p3): the walk order is 1 2 3 4, the slots before the
// function's operand.
struct Tree {
    std::vector<int> log;
    std::unique_ptr<TestBinary> root = std::make_unique<TestBinary>();
    Probe* probe[5] = {};

    Tree() {
        auto unary = std::make_unique<TestUnary>();
        unary->expr = Make(1);
        auto func = std::make_unique<Func>();
        func->SetParam(0, Make(2));
        func->SetParam(1, Make(3));
        func->SetParamType(0, PARAM::Type_Any);
        func->SetParamType(1, PARAM::Type_Any);
        func->expr = Make(4);
        root->SetLeft(std::move(unary));
        root->SetRight(std::move(func));
    }
    ExprPtr Make(int id) {
        auto* p = new Probe(id, &log);
        probe[id] = p;
        return ExprPtr(p);
    }
};

struct WalkCase {
    const char* name;
    std::function<bool(EXPR&)> walk; // the walk's answer, false for the walks without one
};

const IdxHdl kOcc{7};

const WalkCase kWalks[] = {
    {"ResetCalc", [](EXPR& e) { return e.ResetCalc(true), false; }},
    {"ClearCalcDone", [](EXPR& e) { return e.ClearCalcDone(), false; }},
    {"HasFieldRef", [](EXPR& e) { return e.HasFieldRef(); }},
    {"NeedsFieldData", [](EXPR& e) { return e.NeedsFieldData(); }},
    {"RefersToOcc", [](EXPR& e) { return e.RefersToOcc(&kOcc); }},
    {"IsCorrelated", [](EXPR& e) { return e.IsCorrelated(); }},
    {"SetupFieldList",
     [](EXPR& e) {
         std::vector<FIELD_VALUE*> list;
         return e.SetupFieldList(list), false;
     }},
    {"SetupCalcList",
     [](EXPR& e) {
         std::vector<EXPR_UNARY_CALC*> list;
         return e.SetupCalcList(list), false;
     }},
    {"DistinctCalcExpr", [](EXPR& e) { return e.DistinctCalcExpr() != nullptr; }},
};

TEST(OperandWalks, EveryWalkVisitsAllOperandsInOrder) {
    for (const WalkCase& c : kWalks) {
        Tree t;
        EXPECT_FALSE(c.walk(*t.root)) << c.name;
        EXPECT_EQ(t.log, (std::vector<int>{1, 2, 3, 4})) << c.name;
    }
    Tree t;
    EXPECT_TRUE(t.root->IsConstExpr());
    EXPECT_EQ(t.log, (std::vector<int>{1, 2, 3, 4}));
    std::vector<IdxHdl> occs;
    t.root->SetupOccList(occs);
    EXPECT_EQ(occs, (std::vector<IdxHdl>{IdxHdl{1}, IdxHdl{2}, IdxHdl{3}, IdxHdl{4}}));
}

TEST(OperandWalks, QuestionsStopAtTheFirstDecidingOperand) {
    const char* deciding[] = {"HasFieldRef", "NeedsFieldData", "RefersToOcc", "IsCorrelated",
                              "DistinctCalcExpr"};
    for (const WalkCase& c : kWalks) {
        if (std::find(std::begin(deciding), std::end(deciding), std::string(c.name)) == std::end(deciding))
            continue;
        Tree t;
        t.probe[3]->answer = true;
        t.probe[4]->answer = true;
        EXPECT_TRUE(c.walk(*t.root)) << c.name;
        EXPECT_EQ(t.log, (std::vector<int>{1, 2, 3})) << c.name;
    }
    Tree t;
    t.probe[3]->answer = true;
    t.probe[4]->answer = true;
    EXPECT_EQ(t.root->DistinctCalcExpr(), t.probe[3]);
    t.log.clear();
    t.probe[2]->constant = false;
    EXPECT_FALSE(t.root->IsConstExpr());
    EXPECT_EQ(t.log, (std::vector<int>{1, 2}));
    t.log.clear();
    EXPECT_TRUE(t.root->RefersToOcc(nullptr)); // any entry: decided without asking
    EXPECT_TRUE(t.log.empty());
}

TEST(OperandWalks, FullTextWalkMarksOperandsAndStopsAtARefusal) {
    Tree t;
    FtsList list;
    FtsSetupState state;
    EXPECT_TRUE(t.root->SetupFtsList(list, &state));
    EXPECT_EQ(t.log, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(t.probe[1]->contexts, std::vector<int32_t>{FtsContext_Operand});
    EXPECT_EQ(state.context, FtsContext_Free);

    Tree refused;
    refused.probe[2]->answer = true; // refuses
    FtsSetupState refused_state;
    EXPECT_FALSE(refused.root->SetupFtsList(list, &refused_state));
    EXPECT_EQ(refused.log, (std::vector<int>{1, 2}));
    EXPECT_EQ(refused_state.context, FtsContext_Operand); // the reason stays
}

TEST(OperandWalks, AbsentOperandIsSkippedAndNeverConstant) {
    std::vector<int> log;
    TestBinary root;
    root.SetLeft(std::make_unique<TestUnary>()); // no operand
    root.SetRight(ExprPtr(new Probe(9, &log)));
    for (const WalkCase& c : kWalks) {
        log.clear();
        EXPECT_FALSE(c.walk(root)) << c.name;
        EXPECT_EQ(log, std::vector<int>{9}) << c.name;
    }
    log.clear();
    EXPECT_FALSE(root.IsConstExpr());
    EXPECT_TRUE(log.empty()); // the left side decides
    Probe leaf(0, &log);
    EXPECT_FALSE(leaf.EXPR::IsConstExpr()); // no operands: constant only when the node says so
    EXPECT_FALSE(leaf.EXPR::RefersToOcc(&kOcc));
    EXPECT_TRUE(leaf.EXPR::RefersToOcc(nullptr));
}

} // namespace
