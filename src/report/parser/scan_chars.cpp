// The statement buffer, character reading with one push-back, and the texts of tokens.

#include <cstdio>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/parser/keywords.h"
#include "report/parser/scan_token.h"
#include "report/parser/tokens.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

std::string g_src_line;
// -1 stands for nothing pushed back; 0 could not, since the end of input may itself be pushed
// back.
int g_pending = -1;
int g_last = 0;

} // namespace

std::string& src_line() {
    return g_src_line;
}

void src_line_reset() {
    g_src_line.clear();
}

// Takes count characters off the end; a count beyond the buffer's size empties it, zero or less
// changes nothing.
void src_line_drop(int count) {
    if (count <= 0)
        return;
    std::size_t n = static_cast<std::size_t>(count) < g_src_line.size() ? static_cast<std::size_t>(count)
                                                                        : g_src_line.size();
    g_src_line.resize(g_src_line.size() - n);
}

void src_line_append(const char* text, int count) {
    if (count > 0)
        g_src_line.append(text, static_cast<std::size_t>(count));
}

void scan_reset() {
    scan_reset_params();
    g_src_line.clear();
    // A character still pushed back would otherwise be read as the first one of the next
    // statement.
    g_pending = -1;
    g_last = 0;
}

int scan_getc() {
    int c;
    if (g_pending != -1) {
        c = g_pending;
        g_pending = -1;
    } else {
        c = 0;
        // An internal source that runs out is popped and reading goes on in the one beneath. The
        // end of any other source ends the loop with 0 and leaves that source on the stack.
        while (ScanSource* top = scan_top()) {
            c = top->GetChar();
            if (c != 0 || top->Type() != SC_INTERNAL)
                break;
            scan_pop();
        }
        // Line feed to carriage return become a blank; a tab stays a tab.
        if (c != 0 && c != '\t' && (c == ' ' || (c >= '\n' && c <= '\r')))
            c = ' ';
    }
    // The end of input is not text: it is never recorded in the buffer.
    if (c != 0)
        g_src_line.push_back(static_cast<char>(c));
    g_last = c;
    return c;
}

// Only one character can wait, so a second call without a read between them panics. The character
// also leaves the buffer, because scan_getc records it again; an end of input was not recorded and
// takes nothing off.
void scan_ungetc() {
    if (g_pending != -1)
        panic("pending_unget_ch == -1", __FILE__, __LINE__);
    g_pending = g_last;
    if (g_last != 0 && !g_src_line.empty())
        g_src_line.pop_back();
}

std::string ScanToken::Text() const {
    char buf[64];
    switch (type) {
    case TOK_Int:
        std::snprintf(buf, sizeof buf, "%d", ival);
        return buf;
    case TOK_Double:
        std::snprintf(buf, sizeof buf, "%.14g", dval);
        return buf;
    case TOK_Param:
        std::snprintf(buf, sizeof buf, "Param %d", ival);
        return buf;
    case TOK_Token:
        break;
    default:
        return sval;
    }
    switch (ival) {
    case T_LT:
        return "<";
    case T_GT:
        return ">";
    case T_LE:
        return "<=";
    case T_GE:
        return ">=";
    case T_EQ:
        return "=";
    case T_NE:
        return "<>";
    case T_NOT:
        return "NOT";
    case T_ODBC_ESC_INITIATOR:
        return "{";
    case T_ODBC_ESC_TERMINATOR:
        return "}";
    case 0:
        return "<EOS>";
    default:
        break;
    }
    // Single-character tokens carry their character code as ival.
    if (ival > 0 && ival < 256)
        return std::string(1, static_cast<char>(ival));
    if (const char* name = keyword_name(ival))
        return name;
    std::snprintf(buf, sizeof buf, "TOK#%d", ival);
    return buf;
}

} // namespace rpt
