// The walks over a node's operands, written once for every node kind over ChildCount and Child:
// the optimiser and the executor ask them once per statement or query, never per row (except
// NeedsFieldData on a NULL value). A node without operands gets the answer of a leaf.
#include "expr/expr.h"

#include "expr/values/val_entry.h"

int32_t EXPR::ChildCount() {
    return 0;
}

EXPR* EXPR::Child(int32_t) {
    return nullptr;
}

void EXPR::ResetCalc(bool combine) {
    AnyChild([combine](EXPR& child) {
        child.ResetCalc(combine);
        return false;
    });
}

void EXPR::ClearCalcDone() {
    AnyChild([](EXPR& child) {
        child.ClearCalcDone();
        return false;
    });
}

bool EXPR::IsConstExpr() {
    const int32_t n = ChildCount();
    if (n == 0)
        return false;
    for (int32_t i = 0; i < n; i++) {
        EXPR* child = Child(i);
        if (child == nullptr || !child->IsConstExpr())
            return false;
    }
    return true;
}

bool EXPR::HasFieldRef() {
    return AnyChild([](EXPR& child) { return child.HasFieldRef(); });
}

bool EXPR::NeedsFieldData() {
    return AnyChild([](EXPR& child) { return child.NeedsFieldData(); });
}

bool EXPR::RefersToOcc(const IdxHdl* occ) {
    return occ == nullptr || AnyChild([occ](EXPR& child) { return child.RefersToOcc(occ); });
}

bool EXPR::IsCorrelated() {
    return AnyChild([](EXPR& child) { return child.IsCorrelated(); });
}

void EXPR::SetupFieldList(std::vector<FIELD_VALUE*>& list) {
    AnyChild([&list](EXPR& child) {
        child.SetupFieldList(list);
        return false;
    });
}

void EXPR::SetupOccList(std::vector<IdxHdl>& list) {
    AnyChild([&list](EXPR& child) {
        child.SetupOccList(list);
        return false;
    });
}

void EXPR::SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list) {
    AnyChild([&list](EXPR& child) {
        child.SetupCalcList(list);
        return false;
    });
}

EXPR* EXPR::DistinctCalcExpr() {
    EXPR* found = nullptr;
    AnyChild([&found](EXPR& child) {
        found = child.DistinctCalcExpr();
        return found != nullptr;
    });
    return found;
}
