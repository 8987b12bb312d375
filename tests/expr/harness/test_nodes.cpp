// The test nodes of the expression harness.
#include "expr/harness/test_nodes.h"

#include "expr/dump_text.h"
#include "expr/harness/ops.h"

namespace expr_test {

// Implements a column loaded by hand and two generic operator nodes that forward to the operator
// table. Load stores a row's value and sets fresh, Eval clears it, and IsResultConst answers true
// only between that Eval and the next Load. The operator nodes take their computation, name and
// result type from op, which starts null and must be set before they are derived, applied or
// dumped.
void TestColumn::Load(VAL_ENTRY* v) {
    v->AssignTo(&result, FldType_Invalid);
    result->evaluated = false;
    fresh = true;
}

int TestColumn::Copy(ExprPtr* out, uint32_t mode) {
    // In this mode no node is produced: out stays as it was and the call still succeeds.
    if (mode == COPY_PREPARE)
        return 0;
    // Only the number is carried over. The copy has no value and a zero evaluation count until it
    // is loaded and evaluated itself.
    out->reset(new TestColumn(number));
    return 0;
}

int TestColumn::Eval() {
    evals++;
    fresh = false;
    // An unloaded column evaluates successfully and leaves a null result.
    if (result)
        result->evaluated = true;
    return 0;
}

int TestColumn::DeriveInfo(FieldInfo* info) {
    if (result)
        return result->DeriveInfo(info);
    info->type = FldType_Invalid;
    return 0;
}

void TestColumn::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "$%d", number);
}

namespace {

// The op's natural type, or the first operand's type.
int derive(const OpEntry* op, EXPR* first, FieldInfo* info) {
    // For a two-operand node this is the left operand; the right one has no say in the type.
    if (op->result_type == FldType_Invalid)
        return first->Info(info);
    // String results get the same fixed dimensions whatever text the operator later yields.
    if (op->result_type == FldType_String) {
        info->type = FldType_String;
        info->display_width = 0;
        info->storage_length = 1;
        info->scale = 0;
        return 0;
    }
    set_standard_info(info, op->result_type);
    return 0;
}

} // namespace

int TestBinary::Copy(ExprPtr* out, uint32_t mode) {
    int rc = CopyAs<TestBinary>(out, mode);
    // out is dereferenced only after a successful real copy, since a prepare pass need not leave a
    // node there.
    if (rc == 0 && mode != COPY_PREPARE) {
        auto* copy = static_cast<TestBinary*>(out->get());
        copy->op = op;
        copy->arg = arg;
    }
    return rc;
}

int TestBinary::DeriveInfo(FieldInfo* info) {
    return derive(op, left.get(), info);
}

int TestBinary::Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) {
    applies++;
    // The node passes itself along so that the operator function can store its answer in this
    // node's result.
    return op->apply2(*this, lval, rval, arg);
}

void TestBinary::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "%s(", op->name);
    left->Dump(buffer, length);
    dump_append(buffer, length, ", ");
    right->Dump(buffer, length);
    dump_append(buffer, length, ")");
}

int TestUnary::Copy(ExprPtr* out, uint32_t mode) {
    int rc = CopyAs<TestUnary>(out, mode);
    if (rc == 0 && mode != COPY_PREPARE) {
        auto* copy = static_cast<TestUnary*>(out->get());
        copy->op = op;
        copy->arg = arg;
    }
    return rc;
}

int TestUnary::DeriveInfo(FieldInfo* info) {
    return derive(op, expr.get(), info);
}

int TestUnary::Apply(VAL_ENTRY* val) {
    applies++;
    return op->apply1(*this, val, arg);
}

void TestUnary::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "%s(", op->name);
    expr->Dump(buffer, length);
    dump_append(buffer, length, ")");
}

} // namespace expr_test
