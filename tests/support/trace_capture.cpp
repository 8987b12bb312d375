// In-memory trace capture for tests (see trace_capture.h).
#include "support/trace_capture.h"

#include <cstdlib>

#include "common/gdebug.h"

namespace vrex_test {

// Redirects the global trace output into a memory stream for the object's lifetime and gives the
// text back whole or by line. The earlier output is saved before the switch and put back by the
// destructor, so nested captures must end in reverse order.
TraceCapture::TraceCapture(const char* flags, Stamps stamps) : previous_(gdebug_get_output()) {
    stream_ = open_memstream(&buf_, &len_);
    gdebug_set_output_ex(stream_, stamps == Stamps::Off ? 1 : 0);
    gdebug_set_flags_ex(flags, 0);
}

TraceCapture::~TraceCapture() {
    gdebug_set_flags_ex("", 0);
    // The start state has no stream (and so no time-stamp choice of its own).
    const bool previous = previous_ != nullptr && previous_ != stream_;
    // The output is switched away before fclose, so that tracing is not left with a closed stream;
    // buf_ is freed last since fclose still flushes into it.
    gdebug_set_output_ex(previous ? previous_ : nullptr, previous ? 1 : 0);
    gdebug_set_timefmt(nullptr);
    gdebug_set_event_source(nullptr);
    if (stream_ != nullptr)
        std::fclose(stream_);
    std::free(buf_);
}

std::string TraceCapture::text() const {
    if (stream_ == nullptr)
        return {};
    // buf_ and len_ are only sure to be up to date after a flush.
    std::fflush(stream_);
    return std::string(buf_, len_);
}

std::vector<std::string> TraceCapture::lines() const {
    std::vector<std::string> out;
    const std::string all = text();
    std::size_t start = 0;
    for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(all.substr(start, nl - start));
    // A last line without a newline still counts.
    if (start < all.size())
        out.push_back(all.substr(start));
    return out;
}

bool TraceCapture::has_line(const std::string& line) const {
    for (const auto& l : lines())
        if (l == line)
            return true;
    return false;
}

bool TraceCapture::contains(const std::string& text_part) const {
    return text().find(text_part) != std::string::npos;
}

} // namespace vrex_test
