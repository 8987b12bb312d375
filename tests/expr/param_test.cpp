// Statement parameter placeholders: forwarding to the bound value, the unbound answers, binding
// through the statement at Reset, copies, and the set-up operation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_alloc.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::canonical;

using expr_test::literal_value;

// Drives a parameter placeholder through its states: freshly set up, numbered but unbound, bound
// by hand, and bound by Reset from a statement. The kForward table is run twice, once with a
// recording SpyValue bound and once with nothing bound, and each outcome is compared as text. The
// later tests cover set-up over existing values, Reset with good and failing statements, copies
// and arithmetic. They share the global q_info, which is cleared before a table row runs because
// status() quotes it, and the allocation countdown armed by val_alloc_fail_after.
PARAM_VAL_ENTRY* param(const ValPtr& p) {
    return static_cast<PARAM_VAL_ENTRY*>(p.get());
}

// Set-up must come first because it creates the object that SetParamNo changes. The result has its
// number, a null_flag of 0 and no bound value.
ValPtr placeholder(int number) {
    ValPtr p;
    EXPECT_EQ(SetupPARAM_VAL(&p), 0);
    param(p)->SetParamNo(number);
    return p;
}

// The arguments every forwarded call receives, so that the spy can tell them apart.
struct Args {
    // The spy compares this by address, so an equal value in another object would be logged as
    // "(other)".
    VAL_ENTRY* partner;
    // The address of the caller's own pointer. A forwarder that passed a temporary and moved the
    // result over afterwards would be logged as "(other)".
    ValPtr* result;
};

// A bound value that records each call with its arguments and answers what no real value does.
class SpyValue : public VAL_ENTRY {
  public:
    // The args pointer is borrowed, so the Args must outlive the spy. The base class is given type
    // Int, while DeriveInfo answers Double, which shows that the derived answer came from the
    // override.
    explicit SpyValue(const Args* args) : VAL_ENTRY(FldType_Int), args_(args) {}

    // Entries are appended in call order and each ends in a semicolon, so a doubled or additional
    // call changes the text as much as a missing one does.
    std::string log;

    VAL_ENTRY* Result() override { return note("Result"), this; }
    // Sets just two fields. Scale and storage length keep what the caller put in, so the row's
    // expected "0 4/77/9/9" also shows that the caller's own record reached the spy.
    int DeriveInfo(FieldInfo* info) override {
        note("DeriveInfo");
        info->type = FldType_Double;
        info->display_width = 77;
        return 0;
    }
    // The text itself comes from the base class. The expected log has a Null entry after each Dump
    // entry.
    void Dump(char* buffer, int* length) override {
        note("Dump");
        VAL_ENTRY::Dump(buffer, length);
    }
    bool Null() override { return note("Null"), false; }
    bool IsNullAgainst(VAL_ENTRY* p) override { return note("IsNullAgainst", p), false; }
    void SetNull() override { note("SetNull"); }
    void ClearToZero() override { note("ClearToZero"); }
    bool IsFalse() override { return note("IsFalse"), false; }
    // Hands out the spy itself without giving up ownership, so the caller must not delete it.
    int GetString(VAL_ENTRY** out) override { return note("GetString"), *out = this, 0; }
    int GetInt(int32_t* out) override { return note("GetInt"), *out = 41, 0; }
    int GetDouble(double* out) override { return note("GetDouble"), *out = 4.5, 0; }
    int GetDate(xtime_t* out) override { return note("GetDate"), *out = 86400, 0; }
    int GetTime(xtime_t* out) override { return note("GetTime"), *out = 60, 0; }
    int GetTimestamp(xtime_t* out) override { return note("GetTimestamp"), *out = 61, 0; }
    // The operators answer with different nonzero codes, 1001 to 1006, so the returned number
    // alone tells which one was reached. They leave the result pointer unwritten.
    int Add(VAL_ENTRY* r, ValPtr* res, FieldType t) override { return note("Add", r, res, t), 1001; }
    int Sub(VAL_ENTRY* r, ValPtr* res, FieldType t) override { return note("Sub", r, res, t), 1002; }
    int Mul(VAL_ENTRY* r, ValPtr* res, FieldType t) override { return note("Mul", r, res, t), 1003; }
    int Div(VAL_ENTRY* r, ValPtr* res, FieldType t) override { return note("Div", r, res, t), 1004; }
    int Cat(VAL_ENTRY* r, ValPtr* res, FieldType t) override { return note("Cat", r, res, t), 1005; }
    int Neg(ValPtr* res, FieldType t) override { return note("Neg", nullptr, res, t), 1006; }
    int Compare(VAL_ENTRY* r, int* out) override { return note("Compare", r), *out = 5, 0; }

  private:
    // Builds one log entry, adding just the parts that were passed. The type defaults to -1 and
    // not 0 because FldType_Invalid is 0 and has to show up: Div with it logs
    // "Div(partner)(result)(0);".
    void note(const char* op, VAL_ENTRY* partner = nullptr, ValPtr* res = nullptr, int type = -1) {
        log += op;
        if (partner != nullptr)
            log += partner == args_->partner ? "(partner)" : "(other)";
        if (res != nullptr)
            log += res == args_->result ? "(result)" : "(other)";
        if (type >= 0)
            log += "(" + std::to_string(type) + ")";
        log += ";";
    }

    const Args* args_;
};

// Quotes q_info for failures alone, since after a success it may still hold the text of an earlier
// error. A code of 1001 with q_info cleared gives "1001 ''".
std::string status(int rc) {
    return rc == 0 ? "0" : std::to_string(rc) + " '" + q_info + "'";
}

// Calls Dump twice, first without a buffer to learn the length and then to write the text. This is
// why the spy's log for the Dump row holds its entries in pairs.
std::string dump(VAL_ENTRY* v) {
    int length = 0;
    v->Dump(nullptr, &length);
    // One byte more than the measured length leaves room for a terminator; the string is cut back
    // to the written length afterwards.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int written = 0;
    v->Dump(text.data(), &written);
    text.resize(static_cast<size_t>(written));
    return text;
}

struct Forward {
    const char* op;
    // Performs the operation and turns its return value and outputs into one string, so that a
    // single table can hold operations with different signatures.
    std::function<std::string(VAL_ENTRY* v, const Args& a)> run;
    const char* bound;   // answer with the spy bound; the spy then logged exactly op's entry
    const char* spy_log; // what the spy recorded
    const char* unbound; // answer of the unbound placeholder
};

// Each row holds both expected answers for one operation. The operators are given different field
// types, for example 4 for Add and 3 for Sub, so a forwarder that passed a fixed type would fail
// in some rows.
const Forward kForward[] = {
    {"Null", [](VAL_ENTRY* v, const Args&) { return std::to_string(v->Null()); }, "0", "Null;", "1"},
    {"IsNullAgainst", [](VAL_ENTRY* v, const Args& a) { return std::to_string(v->IsNullAgainst(a.partner)); },
     "0", "IsNullAgainst(partner);", "1"},
    {"SetNull", [](VAL_ENTRY* v, const Args&) { return v->SetNull(), std::to_string(v->null_flag); }, "0",
     "SetNull;", "0"},
    {"ClearToZero", [](VAL_ENTRY* v, const Args&) { return v->ClearToZero(), std::to_string(v->null_flag); },
     "0", "ClearToZero;", "0"},
    {"IsFalse", [](VAL_ENTRY* v, const Args&) { return std::to_string(v->IsFalse()); }, "0", "IsFalse;", "1"},
    {"GetString",
     [](VAL_ENTRY* v, const Args&) {
         VAL_ENTRY* out = nullptr;
         int rc = v->GetString(&out);
         // Adds " value" when a pointer was handed back, which separates a successful answer from
         // one that left the output null.
         return status(rc) + (out ? " value" : "");
     },
     "0 value", "GetString;", "48 'string argument required'"},
    {"GetInt",
     [](VAL_ENTRY* v, const Args&) {
         int32_t out = 0;
         int rc = v->GetInt(&out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 41", "GetInt;", "48 'integer argument required' 0"},
    {"GetDouble",
     [](VAL_ENTRY* v, const Args&) {
         double out = 0;
         int rc = v->GetDouble(&out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 4.500000", "GetDouble;", "48 'numeric argument required' 0.000000"},
    {"GetDate",
     [](VAL_ENTRY* v, const Args&) {
         xtime_t out = 0;
         int rc = v->GetDate(&out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 86400", "GetDate;", "48 'date argument required' 0"},
    {"GetTime",
     [](VAL_ENTRY* v, const Args&) {
         xtime_t out = 0;
         int rc = v->GetTime(&out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 60", "GetTime;", "48 'time argument required' 0"},
    {"GetTimestamp",
     [](VAL_ENTRY* v, const Args&) {
         xtime_t out = 0;
         int rc = v->GetTimestamp(&out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 61", "GetTimestamp;", "48 'timestamp argument required' 0"},
    {"Add", [](VAL_ENTRY* v, const Args& a) { return status(v->Add(a.partner, a.result, FldType_Double)); },
     "1001 ''", "Add(partner)(result)(4);", "48 ''+' operator requires numeric arguments'"},
    {"Sub", [](VAL_ENTRY* v, const Args& a) { return status(v->Sub(a.partner, a.result, FldType_Int)); },
     "1002 ''", "Sub(partner)(result)(3);", "48 ''-' operator requires numeric arguments'"},
    {"Mul", [](VAL_ENTRY* v, const Args& a) { return status(v->Mul(a.partner, a.result, FldType_Date)); },
     "1003 ''", "Mul(partner)(result)(5);", "48 ''*' operator requires numeric arguments'"},
    {"Div", [](VAL_ENTRY* v, const Args& a) { return status(v->Div(a.partner, a.result, FldType_Invalid)); },
     "1004 ''", "Div(partner)(result)(0);", "48 ''/' operator requires numeric arguments'"},
    {"Cat", [](VAL_ENTRY* v, const Args& a) { return status(v->Cat(a.partner, a.result, FldType_String)); },
     "1005 ''", "Cat(partner)(result)(2);", "48 ''&' operator requires string arguments'"},
    {"Neg", [](VAL_ENTRY* v, const Args& a) { return status(v->Neg(a.result, FldType_Timestamp)); },
     "1006 ''", "Neg(result)(7);", "48 'negation operator requires numeric argument'"},
    {"Compare",
     [](VAL_ENTRY* v, const Args& a) {
         // 99 is an answer the spy never gives, so the unbound row's "99" shows that a failed
         // compare leaves the output untouched.
         int out = 99;
         int rc = v->Compare(a.partner, &out);
         return status(rc) + " " + std::to_string(out);
     },
     "0 5", "Compare(partner);", "48 'type clash during compare' 99"},
    {"Result", [](VAL_ENTRY* v, const Args&) { return std::string(v->Result() == v ? "self" : "other"); },
     "other", "Result;", "self"},
    {"DeriveInfo",
     [](VAL_ENTRY* v, const Args&) {
         FieldInfo info;
         // The record starts with a type and sizes that differ from the unbound answer. The
         // expected "1/0/0/0" therefore proves that the unbound placeholder overwrites the fields
         // instead of leaving them.
         info.type = FldType_Timestamp;
         info.display_width = info.scale = info.storage_length = 9;
         int rc = v->DeriveInfo(&info);
         return status(rc) + " " + std::to_string(info.type) + "/" + std::to_string(info.display_width) +
                "/" + std::to_string(info.scale) + "/" + std::to_string(info.storage_length);
     },
     "0 4/77/9/9", "DeriveInfo;", "0 1/0/0/0"},
    {"Dump", [](VAL_ENTRY* v, const Args&) { return dump(v); }, "NULL", "Dump;Null;Dump;Null;", "?"},
};

TEST(Placeholder, EveryValueOperationForwardsToTheBoundValue) {
    ValPtr partner = literal_value("3");
    ValPtr result;
    Args args{partner.get(), &result};
    for (const Forward& f : kForward) {
        // A new placeholder and spy for each row keep the log down to the entries of that one
        // operation.
        ValPtr p = placeholder(2);
        auto* spy = new SpyValue(&args);
        // The placeholder takes ownership of the spy here. The raw pointer is good for reading the
        // log as long as p lives, which is to the end of this pass.
        param(p)->bound.reset(spy);
        // The operator rows expect an empty text after their code, so anything left by an earlier
        // failure would break the comparison.
        q_info[0] = '\0';
        EXPECT_EQ(f.run(p.get(), args), f.bound) << f.op;
        EXPECT_EQ(spy->log, f.spy_log) << f.op;
    }
}

// Runs the same rows with nothing bound. Null questions answer yes, getters and operators fail
// with 48 and a text of their own, and Result answers the placeholder itself.
TEST(Placeholder, UnboundAnswersAsANullWithoutAType) {
    ValPtr partner = literal_value("3");
    ValPtr result;
    Args args{partner.get(), &result};
    for (const Forward& f : kForward) {
        ValPtr p = placeholder(2);
        q_info[0] = '\0';
        EXPECT_EQ(f.run(p.get(), args), f.unbound) << f.op;
        // A failed operator must not leave a value in the caller's pointer, which is shared by the
        // whole loop.
        EXPECT_EQ(result, nullptr) << f.op;
        EXPECT_EQ(param(p)->param_no, 2) << f.op;
    }
}

// The panic must be the same whether or not a value is bound. EXPECT_DEATH runs its statement in a
// child process, so one placeholder can serve for the whole list of calls.
TEST(PlaceholderDeathTest, MissingOperandsAndInfoPanicBoundOrNot) {
    for (bool bound : {false, true}) {
        ValPtr p = placeholder(1);
        if (bound)
            SetupINT_VAL(&param(p)->bound, 7);
        ValPtr res;
        int out;
        EXPECT_DEATH(p->Add(nullptr, &res, FldType_Invalid), "panic: right");
        EXPECT_DEATH(p->Sub(nullptr, &res, FldType_Invalid), "panic: right");
        EXPECT_DEATH(p->Mul(nullptr, &res, FldType_Invalid), "panic: right");
        EXPECT_DEATH(p->Div(nullptr, &res, FldType_Invalid), "panic: right");
        EXPECT_DEATH(p->Cat(nullptr, &res, FldType_Invalid), "panic: right");
        EXPECT_DEATH(p->Compare(nullptr, &out), "panic: right");
        EXPECT_DEATH(p->DeriveInfo(nullptr), "panic: info");
    }
}

// The null_flag and Null() are separate answers. Giving a number clears the flag from 1 to 0, yet
// Null() still says true because it depends on the bound value.
TEST(Placeholder, SetParamNoGivesTheNumberAndClearsTheNullFlag) {
    ValPtr p;
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    EXPECT_EQ(p->null_flag, 1);
    EXPECT_EQ(param(p)->param_no, 0);
    EXPECT_EQ(param(p)->bound, nullptr);
    param(p)->SetParamNo(4);
    EXPECT_EQ(p->null_flag, 0);
    EXPECT_EQ(param(p)->param_no, 4);
    EXPECT_TRUE(p->Null()); // still unbound
}

// Set-up treats what it finds in three ways: a placeholder is kept, a value of another kind is
// replaced, and a failed allocation leaves the pointer empty.
TEST(Placeholder, SetupKeepsAPlaceholderAndNullsItsBoundValue) {
    ValPtr p = placeholder(3);
    SetupINT_VAL(&param(p)->bound, 5);
    VAL_ENTRY* before = p.get();
    VAL_ENTRY* bound = param(p)->bound.get();
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    EXPECT_EQ(p.get(), before);
    EXPECT_EQ(param(p)->bound.get(), bound);
    // The bound object stays but loses its value, so the 5 becomes a null that still has type int.
    EXPECT_EQ(canonical(bound), "null:int");
    EXPECT_EQ(param(p)->param_no, 3);

    ValPtr v = literal_value("'text'");
    ASSERT_EQ(SetupPARAM_VAL(&v), 0);
    EXPECT_EQ(canonical(v.get()), "param:unbound");
    EXPECT_EQ(v->null_flag, 1);

    ValPtr w = literal_value("1");
    // Armed after the literal has been created, as the countdown of 0 makes the very next
    // allocation fail, and that has to be the one in the set-up.
    val_alloc_fail_after(0);
    EXPECT_EQ(SetupPARAM_VAL(&w), Q_NOMEMORY);
    // The old literal is gone as well, so a caller cannot fall back on it after Q_NOMEMORY.
    EXPECT_EQ(w, nullptr);
}

// A statement that fails and still leaves a value behind; the placeholder must not keep it.
class LeakyStmt : public ParamSource {
  public:
    // Writes the value before reporting failure. Reset therefore has to go by the return code,
    // because a filled pointer does not mean success here.
    int GetParamValue(int, std::unique_ptr<VAL_ENTRY>* out) override {
        SetupINT_VAL(out, 9);
        return Q_FAILED;
    }
};

// Parameter numbers count from 1, so placeholder 3 takes params[2], the 7. Reset stores a value
// separate from the statement's, and a changed parameter is picked up by the next Reset.
TEST(Placeholder, ResetBindsTheStatementsValue) {
    expr_test::ParamStmt stmt;
    stmt.params.push_back(literal_value("'a'"));
    stmt.params.push_back(literal_value("null:date"));
    stmt.params.push_back(literal_value("7"));

    ValPtr p = placeholder(3);
    p->Reset(&stmt);
    EXPECT_EQ(canonical(p.get()), "param:int:7");
    EXPECT_EQ(dump(p.get()), "7");
    VAL_ENTRY* first = param(p)->bound.get();
    EXPECT_EQ(p->Result(), first);
    EXPECT_NE(first, stmt.params[2].get()); // a value of its own

    // Replaces the statement's value between two resets, as a second execution with other
    // parameters would. The placeholder has to move from 7 to a null that keeps the type int.
    stmt.params[2] = literal_value("null:int");
    p->Reset(&stmt);
    EXPECT_EQ(canonical(p.get()), "param:null:int");
    EXPECT_EQ(dump(p.get()), "NULL");
    EXPECT_TRUE(p->Null());

    ValPtr date = placeholder(2);
    date->Reset(&stmt);
    EXPECT_EQ(canonical(date.get()), "param:nodate:date"); // the double's copy of a created NULL

    // Without a statement nothing changes.
    p->Reset(nullptr);
    EXPECT_EQ(canonical(p.get()), "param:null:int");
}

// Covers three failures: a statement that is not executing, a number beyond its parameters, and a
// statement that fails after writing a value. The placeholder is bound before each of them, so
// "param:unbound" proves that the old value was dropped.
TEST(Placeholder, ResetWithAParameterTheStatementCannotSupplyLeavesItUnbound) {
    expr_test::ParamStmt stmt;
    stmt.params.push_back(literal_value("7"));
    ValPtr p = placeholder(1);
    p->Reset(&stmt);
    ASSERT_EQ(canonical(p.get()), "param:int:7");
    {
        // The inner scope limits the capture to this one Reset, so the whole text can be compared
        // and not just searched.
        engine_test::TraceCapture trace("K1");
        stmt.executing = false;
        p->Reset(&stmt);
        EXPECT_EQ(canonical(p.get()), "param:unbound");
        EXPECT_EQ(q_status, Q_FAILED);
        EXPECT_EQ(trace.text(), "K0: Vrex: GetParamValue(1): Wrong time to call\n");
    }
    // Binds the 7 again, to give the LeakyStmt case below an old value that must disappear.
    stmt.executing = true;
    p->Reset(&stmt);
    ASSERT_EQ(canonical(p.get()), "param:int:7");
    {
        engine_test::TraceCapture trace("K1");
        ValPtr q = placeholder(2);
        // Bound by hand because the statement has one parameter and could never supply number 2.
        SetupINT_VAL(&param(q)->bound, 1);
        q->Reset(&stmt);
        EXPECT_EQ(canonical(q.get()), "param:unbound");
        EXPECT_EQ(q_status, Q_INVVAL);
        EXPECT_EQ(trace.text(), "K1: Vrex: GetParamValue(2): Invalid parameter index\n");
        EXPECT_EQ(dump(q.get()), "?");
        // The right operand is a proper int, so the error can come only from the unbound left
        // side.
        EXPECT_EQ(status(q->Add(stmt.params[0].get(), &q->result, FldType_Invalid)),
                  "48 ''+' operator requires numeric arguments'");
    }
    LeakyStmt leaky;
    // Neither the earlier 7 nor the 9 written by the failing statement may remain.
    p->Reset(&leaky);
    EXPECT_EQ(canonical(p.get()), "param:unbound");
}

// A placeholder without a number drops its value at Reset and asks the statement for nothing.
TEST(Placeholder, ResetOfAPlaceholderWithoutNumberOnlyDropsTheValue) {
    LeakyStmt leaky;
    ValPtr p;
    // SetParamNo is left out on purpose, so param_no stays at 0.
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    SetupINT_VAL(&param(p)->bound, 1);
    p->Reset(&leaky);
    EXPECT_EQ(param(p)->bound, nullptr);
}

// A copy takes over the number and null_flag and gets a separate bound object, so a later change
// to one side's value does not reach the other.
TEST(Placeholder, CopiesCarryTheNumberAndAValueOfTheirOwn) {
    ValPtr p = placeholder(3);
    SetupINT_VAL(&param(p)->bound, 7);

    ExprPtr copy;
    ASSERT_EQ(p->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<PARAM_VAL_ENTRY*>(copy.get());
    ASSERT_EQ(c->ValType(), FldType_Param);
    EXPECT_EQ(c->param_no, 3);
    EXPECT_EQ(c->null_flag, 0);
    EXPECT_EQ(canonical(c), "param:int:7");
    EXPECT_NE(c->bound.get(), param(p)->bound.get());

    ExprPtr same = std::move(copy);
    // COPY_PREPARE succeeds without making anything: the pointer passed in still holds the earlier
    // copy.
    EXPECT_EQ(p->Copy(&same, COPY_PREPARE), 0);
    EXPECT_EQ(same.get(), c);

    ValPtr converted;
    // The requested type applies to the bound value, not to the wrapper. The int 7 becomes a
    // double 7 inside what is still a placeholder.
    ASSERT_EQ(p->AssignTo(&converted, FldType_Double), 0);
    EXPECT_EQ(canonical(converted.get()), "param:double:7");

    // An unbound placeholder copies as an unbound one, also over a bound placeholder.
    ValPtr unbound = placeholder(5);
    ValPtr target = placeholder(1);
    SetupINT_VAL(&param(target)->bound, 1);
    VAL_ENTRY* kept = target.get();
    // The target is reused as an object, but its number goes from 1 to 5 and its bound 1 is
    // dropped, as the source has no value to give.
    ASSERT_EQ(unbound->AssignTo(&target, FldType_Invalid), 0);
    EXPECT_EQ(target.get(), kept);
    EXPECT_EQ(canonical(target.get()), "param:unbound");
    EXPECT_EQ(param(target)->param_no, 5);
    ExprPtr ucopy;
    ASSERT_EQ(unbound->Copy(&ucopy, COPY_REF), 0);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(ucopy.get())), "param:unbound");
}

TEST(Placeholder, ACopyThatCannotBeAllocatedIsNotHandedOut) {
    ValPtr p = placeholder(3);
    SetupSTRING_VAL(&param(p)->bound, "abc");
    // 0: the placeholder, 1: the bound value, 2: its text.
    for (long n = 0; n < 3; n++) {
        // The target starts out filled, so a null afterwards shows that the failed copy cleared
        // it. The literal is made before the countdown is armed, or it would use up the failure
        // itself.
        ExprPtr copy = ExprPtr(literal_value("1").release());
        val_alloc_fail_after(n);
        EXPECT_EQ(p->Copy(&copy, COPY_FULL), Q_NOMEMORY) << n;
        // Shows that the failure was really used up. If the copy made fewer allocations than
        // assumed, it would still be pending and would hit some later allocation.
        EXPECT_FALSE(val_alloc_fail_pending()) << n;
        EXPECT_EQ(copy, nullptr) << n;
    }
    // With no failure armed the same source copies completely, so the three failed attempts did
    // not damage it.
    ExprPtr copy;
    ASSERT_EQ(p->Copy(&copy, COPY_FULL), 0);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(copy.get())), "param:string:'abc'");
}

} // namespace

namespace {

// The placeholder itself as an operand of the value arithmetic, on either side.
TEST(Placeholder, TakesPartInArithmeticAsItsBoundValue) {
    expr_test::ParamStmt stmt;
    for (const char* v : {"1", "2", "7"})
        stmt.params.push_back(literal_value(v));
    // Number 3 selects the third parameter, so p stands for 7 in the sums below.
    ValPtr p = placeholder(3), one = literal_value("1"), result;
    p->Reset(&stmt);
    ASSERT_EQ(p->Add(one.get(), &result, FldType_Invalid), 0);
    EXPECT_EQ(canonical(result.get()), "int:8");
    // The placeholder on the right side: 1 - 7 gives -6, which also shows that the operands are
    // not swapped.
    ASSERT_EQ(one->Sub(p.get(), &result, FldType_Invalid), 0);
    EXPECT_EQ(canonical(result.get()), "int:-6");
    // The same object is both operands, and the requested Double overrides the int type: 7 * 7
    // gives double 49.
    ASSERT_EQ(p->Mul(p.get(), &result, FldType_Double), 0);
    EXPECT_EQ(canonical(result.get()), "double:49");
    // The result pointer still holds the double from the product, and the negation has to turn it
    // back into an int.
    ASSERT_EQ(p->Neg(&result, FldType_Invalid), 0);
    EXPECT_EQ(canonical(result.get()), "int:-7");
    EXPECT_EQ(dump(p.get()), "7");

    stmt.params[2] = literal_value("null:int");
    p->Reset(&stmt);
    EXPECT_EQ(dump(p.get()), "NULL");
    ASSERT_EQ(p->Add(one.get(), &result, FldType_Invalid), 0);
    EXPECT_EQ(canonical(result.get()), "null:int");

    // With two parameters left, number 3 is out of range and Reset leaves p unbound. Unlike the
    // bound null above, which gave a null sum, this makes Add fail on either side.
    stmt.params.resize(2);
    p->Reset(&stmt);
    EXPECT_EQ(dump(p.get()), "?");
    EXPECT_EQ(status(p->Add(one.get(), &result, FldType_Invalid)),
              "48 ''+' operator requires numeric arguments'");
    EXPECT_EQ(status(one->Add(p.get(), &result, FldType_Invalid)),
              "48 ''+' operator requires numeric arguments'");
}

} // namespace
