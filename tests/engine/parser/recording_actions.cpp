/*
 * Turns every parser action into a text entry in calls, so a test can check what the parser asked
 * for and in which order. Each action passes through Record, which also copies the argument count,
 * clause context and flags. Changes to state_flags come after that call, so an entry shows the
 * state its action met. Statement actions build a pending statement, which TakeStatement hands
 * over or Reset destroys.
 */
#include "engine/parser/recording_actions.h"

#include <algorithm>
#include <cstdio>

#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/stmt/work_stmts.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"

namespace parser_test {

namespace {

// A statement of the kinds whose building actions do not exist yet.
class TestStmt : public SQLStmt {
  public:
    // Registration here is paired with removal in the destructor, so the statement leaves mgmt()
    // whenever its owner drops it, as Reset does.
    TestStmt(int kind, int params) : kind_(kind), params_(params) { mgmt().AddStmt(this); }
    ~TestStmt() override { mgmt().DeleteStmt(handle); }
    int kind() override { return kind_; }
    int num_params() override { return params_; }
    int execute(ParamList*) override { return 0; }

  private:
    int kind_;
    int params_;
};

// Only the TestStmt fallback uses params: "Select" gives kind 0, while "Insert", for example,
// gives -100.
std::unique_ptr<SQLStmt> make_statement(const std::string& kind, int params) {
    if (kind == "BeginWork")
        return std::make_unique<BeginWorkStmt>();
    if (kind == "CommitWork")
        return std::make_unique<CommitWorkStmt>();
    if (kind == "RollbackWork")
        return std::make_unique<RollbackWorkStmt>();
    return std::make_unique<TestStmt>(kind == "Select" ? 0 : -100, params);
}

} // namespace

RecordingActions::RecordingActions() = default;
RecordingActions::~RecordingActions() = default;

std::vector<std::string> RecordingActions::texts() const {
    std::vector<std::string> out;
    for (const ActionCall& c : calls)
        out.push_back(c.text);
    return out;
}

// A plain prefix match: "AddCount" also finds "AddCountStar()", so include the '(' to get one
// action alone.
std::vector<ActionCall> RecordingActions::named(const std::string& prefix) const {
    std::vector<ActionCall> out;
    for (const ActionCall& c : calls)
        if (c.text.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// Empty arguments keep their commas, as in "SetTableName(T,,)". The entry is stored before the
// failure check, so a call that is told to fail still appears in calls.
int RecordingActions::Record(const char* name, const std::vector<std::string>& args) {
    std::string text = name;
    text += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            text += ',';
        text += args[i];
    }
    text += ')';
    calls.push_back({text, arg_count, ClauseContext(), state_flags});
    if (fail_action == name) {
        std::snprintf(q_info, Q_INFO_SIZE, "%s", fail_message.c_str());
        return QERR(fail_status);
    }
    return 0;
}

// Cleans up even when told to fail; the status is returned only at the end.
int RecordingActions::Reset() {
    int rc = Record("Reset", {});
    if (!pending.empty())
        deleted.push_back(pending);
    pending.clear();
    stmt_.reset();
    max_param_ = 0;
    saved_flags_.clear();
    ResetState();
    return rc;
}

// The parameter count is fixed here, so AddParam calls must come first: AddParam(1), AddParam(2),
// then Select gives a statement with 2. On failure no statement is built.
int RecordingActions::Statement(const char* kind) {
    if (int rc = Record(kind, {}); rc != 0)
        return rc;
    pending = kind;
    stmt_ = make_statement(kind, max_param_);
    return 0;
}

// Writes its message after Record, so it replaces any fail_message.
int RecordingActions::Sorry(const char* message) {
    Record("Sorry", {message});
    std::snprintf(q_info, Q_INFO_SIZE, "%s", message);
    return QERR(Q_SORRY);
}

int RecordingActions::PendingStatus() {
    int rc = Record("PendingStatus", {});
    return rc != 0 ? rc : pending_status;
}

// Clearing pending keeps a later Reset from listing a taken statement as deleted.
std::unique_ptr<SQLStmt> RecordingActions::TakeStatement() {
    taken = pending;
    pending.clear();
    return std::move(stmt_);
}

// Keeps the highest number seen, not the number of calls.
int RecordingActions::AddParam(int n) {
    max_param_ = std::max(max_param_, n);
    return Record("AddParam", {N(n)});
}

int RecordingActions::AddFtsMatchesParam(int n) {
    max_param_ = std::max(max_param_, n);
    return Record("AddFtsMatchesParam", {N(n)});
}

int RecordingActions::AddSelectColumn(const char* title) {
    titles.push_back(title);
    int rc = Record("AddSelectColumn", {title});
    state_flags &= ~PS_AGGREGATE;
    return rc;
}

// Flags are stacked, so nested subqueries each get their own back.
int RecordingActions::StartSubquery() {
    int rc = Record("StartSubquery", {});
    saved_flags_.push_back(state_flags);
    state_flags = 0;
    return rc;
}

int RecordingActions::EndSubquery() {
    int rc = Record("EndSubquery", {});
    // With no matching StartSubquery the flags stay as they are.
    if (!saved_flags_.empty()) {
        state_flags = saved_flags_.back();
        saved_flags_.pop_back();
    }
    return rc;
}

int RecordingActions::SetNotFlag() {
    int rc = Record("SetNotFlag", {});
    state_flags |= PS_NOT_PENDING;
    return rc;
}

// After SetNotFlag, AddLike is recorded as "AddLike(not)". The flag is then cleared so that the
// next predicate does not inherit it.
int RecordingActions::Predicate(const char* name, std::vector<std::string> args) {
    if (state_flags & PS_NOT_PENDING)
        args.push_back("not");
    int rc = Record(name, args);
    state_flags &= ~PS_NOT_PENDING;
    return rc;
}

int RecordingActions::BeginAggregateExpr() {
    int rc = Record("BeginAggregateExpr", {});
    state_flags |= PS_AGGREGATE;
    return rc;
}

int RecordingActions::Aggregate(const char* name, const std::vector<std::string>& args) {
    int rc = Record(name, args);
    state_flags &= ~PS_AGGREGATE;
    return rc;
}

// %g keeps six significant digits: 2.5 stays "2.5", but 1234567 becomes "1.23457e+06".
int RecordingActions::AddDouble(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return Record("AddDouble", {text});
}

// actions_ is declared before previous_, so it is fully built when its address is installed.
ScopedRecorder::ScopedRecorder() : previous_(parser_set_actions(&actions_)) {
    nls_set_charset("ISO8859-1");
}

// Runs before actions_ is destroyed, so the parser gives up the pointer while the object still
// exists.
ScopedRecorder::~ScopedRecorder() {
    parser_set_actions(previous_);
}

} // namespace parser_test
