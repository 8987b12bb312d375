// A client handler's output copied into the shared log in whole lines (see handler_output.h).
#include "server/process/handler_output.h"

#include <string>

namespace {

// The head of a piece that continues a line: "(4711) ... " (the mark's own blank first moved).
std::string continuation_head(pid_t pid) {
    std::string head = "(" + std::to_string(static_cast<long>(pid)) + ")" + HandlerOutput::CONTINUED_MARK;
    return head + " ";
}

} // namespace

void HandlerOutput::Cut(std::string& out) {
    if (continued_)
        out += continuation_head(pid_.load());
    out += line_;
    line_.clear();
}

void HandlerOutput::Take(const char* data, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            Cut(out);
            out += '\n';
            continued_ = false;
            continue;
        }
        if (line_.size() >= MAX_LINE) {
            Cut(out);
            out += CONTINUED_MARK;
            out += '\n';
            continued_ = true;
        }
        line_ += c;
    }
    Write(out);
}

void HandlerOutput::Finish() {
    if (line_.empty() && !continued_)
        return;
    std::string out;
    Cut(out);
    out += '\n';
    continued_ = false;
    Write(out);
}

void HandlerOutput::Write(const std::string& out) {
    if (out.empty() || log_ == nullptr)
        return;
    std::fwrite(out.data(), 1, out.size(), log_);
    std::fflush(log_);
}
