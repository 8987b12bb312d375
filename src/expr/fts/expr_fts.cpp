// EXPR_FTS: name parts, argument, the constant value, copies, texts and the search text.
#include "expr/fts/expr_fts.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace {

// A copy of text in *slot, none for a null or empty text.
void store_part(std::unique_ptr<char[]>* slot, const char* text) {
    // Clearing first lets a null or empty text erase an earlier part.
    slot->reset();
    if (text == nullptr || *text == '\0')
        return;
    size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy == nullptr)
        PANIC("memory allocation failed");
    std::memcpy(copy, text, n);
    slot->reset(copy);
}

} // namespace

EXPR_FTS::~EXPR_FTS() = default;

void EXPR_FTS::SetOwner(const char* text) {
    store_part(&owner_, text);
}

void EXPR_FTS::SetTable(const char* text) {
    store_part(&table_, text);
}

void EXPR_FTS::SetName(const char* text) {
    store_part(&name_, text);
}

void EXPR_FTS::SetArgument(ValPtr value) {
    if (value == nullptr)
        PANIC("pargument");
    argument = std::move(value);
}

// With COPY_PREPARE nothing is built and *out stays as the caller left it. Otherwise *out holds
// either a complete copy or, after an error, nothing.
int EXPR_FTS::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE)
        return 0;
    out->reset();
    auto* node = new (std::nothrow) EXPR_FTS();
    if (node == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    // *out owns the node before the argument is copied, so the reset on a failed AssignTo also
    // frees the half-built node.
    out->reset(node);
    node->field_ = field_;
    // Views expand from copies and resolve their MATCHES columns by name.
    node->SetOwner(Owner());
    node->SetTable(Table());
    node->SetName(FldName());
    if (argument != nullptr) {
        ValPtr copy;
        if (int rc = argument->AssignTo(&copy, FldType_Invalid)) {
            out->reset();
            return rc;
        }
        node->SetArgument(std::move(copy));
    }
    return 0;
}

void EXPR_FTS::Reset(ParamSource* params) {
    if (argument == nullptr)
        PANIC("argument");
    argument->Reset(params);
}

int EXPR_FTS::Eval() {
    // The first call fixes the value from negated, so SetupFtsList must have run before it; later
    // calls keep that value.
    if (result != nullptr)
        return 0;
    // Under NOT the node is 0, so that the NOT above it is true for every delivered row.
    return SetupINT_VAL(&result, negated ? 0 : 1);
}

VAL_ENTRY* EXPR_FTS::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

int EXPR_FTS::DeriveInfo(FieldInfo* info) {
    set_int_info(info);
    return 0;
}

bool EXPR_FTS::IsConstExpr() {
    return true;
}

// Turns true with the first Eval, whereas IsConstExpr is true from the start.
bool EXPR_FTS::IsResultConst() {
    return result != nullptr;
}

bool EXPR_FTS::SetupFtsList(FtsList& list, FtsSetupState* state) {
    if (state->context != FtsContext_Free)
        return false;
    // The list gets a plain pointer, so the node must outlive it. Only negated is set here; the
    // AND or OR node above sets condition once both its sides are walked.
    list.push_back(this);
    negated = state->negated;
    return true;
}

EXPR* EXPR_FTS::BuildExprItem(ExprStack&) {
    gdebug_printf('Y', 3, "%sEXPR_FTS", BuildTracePrefix());
    return this;
}

void EXPR_FTS::Dump(char* buffer, int* length) {
    if (argument == nullptr)
        PANIC("argument");
    dump_append(buffer, length, "%s MATCHES ", "?");
    argument->Dump(buffer, length);
}

bool EXPR_FTS::ParensBalanced(const char* text) {
    long depth = 0;
    for (const char* p = text; *p != '\0'; p++) {
        // Depth is tested at each closing parenthesis, not just at the end: ")(" would finish at 0
        // but is refused at its first character.
        if (*p == '(')
            depth++;
        else if (*p == ')' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// The node owns the returned text, which lasts until the next successful build replaces it. A null
// answer leaves the earlier text in CondText().
const char* EXPR_FTS::BuildCondText() {
    if (argument == nullptr)
        PANIC("argument");
    VAL_ENTRY* value = resolve_param(argument.get());
    if (value->ValType() != FldType_String)
        return nullptr;
    const char* prefix;
    switch (condition) {
    case Expr_COND_AND:
        prefix = negated ? "AND NOT " : "AND ";
        break;
    case Expr_COND_OR:
        prefix = negated ? "OR NOT " : "OR ";
        break;
    default:
        // Only the first condition of the list has no join, so any code other than Expr_NONE that
        // reaches this point panics.
        if (condition != Expr_NONE)
            PANIC("condition == Expr_NONE");
        prefix = negated ? "NOT " : "";
        break;
    }
    const char* text = static_cast<STRING_VAL_ENTRY*>(value)->Text();
    if (!ParensBalanced(text)) {
        std::snprintf(q_info, sizeof q_info, "MATCHES argument has unbalanced parentheses");
        return nullptr;
    }
    // The 3 covers two parentheses and the terminator: "AND " with "cat" needs 4 + 3 + 3 = 10
    // bytes for "AND (cat)".
    size_t size = std::strlen(prefix) + std::strlen(text) + 3;
    char* built = new (std::nothrow) char[size];
    if (built == nullptr)
        PANIC("memory allocation failed");
    std::snprintf(built, size, "%s(%s)", prefix, text);
    cond_text_.reset(built);
    return built;
}
