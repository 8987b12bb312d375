// The parser's debug lines, rebuilt from the generated parser's trace events: each event is one
// of its fixed formats, recognised by the format text.

#include "report/parser/grammar_trace.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "report/parser/grammar.h"

namespace rpt {
namespace {

// Turns the trace events of a parse into debug lines on standard output by replaying them on a
// copy of the parser's state stack. grammar_trace_begin picks the level and clears the replay,
// grammar_trace_read and grammar_trace_event feed it, and grammar_trace_end flushes the output.
// One event seldom holds a whole line, so the shared TraceState gathers a title, a symbol and a
// rule's right side until a newline event completes them. A shift or a reduction then waits in
// Pending until the next "Entering state" event names the target state.
enum class Pending { None, Shift, Goto };

struct TraceState {
    int set_level = 0;
    bool on = false;
    std::vector<int> states; // the parser's state stack as the events show it
    Pending pending = Pending::None;
    bool error_recovery = false;
    int last_token = 0;
    // A symbol being printed: its title event ("Shifting", ...) or a rule's right side.
    std::string title;
    std::string symbol;
    // A reduction whose right side is being listed.
    int rule = -1;
    int rhs_left = 0;
    std::string rule_text;
    int rule_done = -1; // the rule whose goto follows
};

TraceState& ts() {
    static TraceState s;
    return s;
}

// An empty stack counts as state 0, so a line can be written before the first state event.
int top() {
    return ts().states.empty() ? 0 : ts().states.back();
}

// Adds the prefix and the newline itself, so the formats passed in carry neither.
void line(const char* format, ...) {
    std::fputs("yydebug: ", stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
}

const char* token_label(int token) {
    const char* name = grammar_token_name(token);
    return name != nullptr ? name : "illegal-symbol";
}

void print_reduction() {
    TraceState& s = ts();
    line("state %d, reducing by rule %d (%s)", top(), s.rule, s.rule_text.c_str());
    // Ends the listing. rule_done keeps the number, because the goto that follows still needs the
    // rule's length.
    s.rule = -1;
}

void enter_state(int state) {
    TraceState& s = ts();
    switch (s.pending) {
    case Pending::Shift:
        if (s.error_recovery)
            line("state %d, error recovery shifting to state %d", top(), state);
        else
            line("state %d, shifting to state %d", top(), state);
        break;
    case Pending::Goto:
        line("after reduction, shifting from state %d to state %d", top(), state);
        break;
    case Pending::None:
        break;
    }
    s.pending = Pending::None;
    // Pushed only after the line is written, since top() must still give the state being left.
    // With nothing pending, the push happens without a line.
    s.states.push_back(state);
}

// A symbol print ended: what its title asked for.
void symbol_done() {
    TraceState& s = ts();
    if (s.title == "Shifting") {
        s.pending = Pending::Shift;
    } else if (s.title == "-> $$ =") {
        const char* lhs = nullptr;
        int rhs_count = 0;
        // A reduction uncovers the state below its right side: with states 0 4 7 9 and three
        // symbols only 0 remains, and the goto line starts from it. A right side as long as the
        // stack or longer empties it.
        if (grammar_rule(s.rule_done, lhs, rhs_count))
            s.states.resize(s.states.size() > static_cast<std::size_t>(rhs_count)
                                ? s.states.size() - static_cast<std::size_t>(rhs_count)
                                : 0);
        s.pending = Pending::Goto;
    } else if (s.title == "Error: discarding") {
        line("state %d, error recovery discards token %d (%s)", top(), s.last_token,
             token_label(s.last_token));
    } else if (s.title == "Error: popping") {
        line("error recovery discarding state %d", top());
        if (!s.states.empty())
            s.states.pop_back();
    }
    s.title.clear();
}

} // namespace

void grammar_trace_set_level(int level) {
    ts().set_level = level;
}

bool grammar_trace_begin() {
    TraceState& s = ts();
    int level = s.set_level;
    const char* env = std::getenv("YYDEBUG");
    // A digit wins even when it is 0, so YYDEBUG=0 silences a level of 1 set by
    // grammar_trace_set_level.
    if (env != nullptr && env[0] >= '0' && env[0] <= '9')
        level = env[0] - '0';
    s.on = level > 0;
    s.states.clear();
    s.pending = Pending::None;
    s.error_recovery = false;
    s.title.clear();
    s.rule = -1;
    return s.on;
}

void grammar_trace_end() {
    if (ts().on)
        std::fflush(stdout);
}

void grammar_trace_read(int token) {
    TraceState& s = ts();
    s.last_token = token;
    if (s.on)
        line("state %d, reading %d (%s)", top(), token, token_label(token));
}

int grammar_trace_event(FILE*, const char* format, ...) {
    TraceState& s = ts();
    if (!s.on)
        return 0;
    va_list args;
    va_start(args, format);
    // The exact format text tells which argument types va_arg may read. A format that matches no
    // branch is passed over with its arguments unread.
    if (std::strcmp(format, "Entering state %d\n") == 0) {
        enter_state(va_arg(args, int));
    } else if (std::strcmp(format, "Reducing stack by rule %d (line %d):\n") == 0) {
        s.rule = va_arg(args, int);
        s.rule_done = s.rule;
        const char* lhs = nullptr;
        int rhs_count = 0;
        grammar_rule(s.rule, lhs, rhs_count);
        s.rule_text = std::string(lhs != nullptr ? lhs : "?") + " :";
        s.rhs_left = rhs_count;
        // An empty right side has no symbols to wait for, so the line is written at once.
        if (rhs_count == 0)
            print_reduction();
    } else if (std::strcmp(format, "   $%d = ") == 0) {
        s.title = "$";
    } else if (std::strcmp(format, "%s %s (") == 0) {
        // Read only to step past it; the symbol's name is the second argument.
        va_arg(args, const char*);
        s.symbol = va_arg(args, const char*);
    } else if (std::strcmp(format, "%s ") == 0) {
        s.title = va_arg(args, const char*);
        if (s.title.rfind("Error", 0) == 0)
            s.error_recovery = true;
    } else if (std::strcmp(format, "\n") == 0 && !s.title.empty()) {
        if (s.title == "$") {
            s.rule_text += " " + s.symbol;
            s.title.clear();
            if (--s.rhs_left == 0 && s.rule >= 0)
                print_reduction();
        } else {
            symbol_done();
        }
    }
    va_end(args);
    return 0;
}

} // namespace rpt
