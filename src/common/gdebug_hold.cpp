// Trace lines held back (see gdebug_hold.h).
#include "common/gdebug_hold.h"

#include <cstdlib>

#include "common/gdebug.h"

TraceHold::TraceHold() : out_(gdebug_get_output_ex(&no_stamp_)) {
    if (out_ != nullptr && (held_ = open_memstream(&text_, &size_)) != nullptr)
        gdebug_set_output_ex(held_, no_stamp_);
}

void TraceHold::Release(bool write) {
    if (held_ == nullptr)
        return;
    gdebug_set_output_ex(out_, no_stamp_);
    std::fclose(held_);
    held_ = nullptr;
    if (write && size_ > 0) {
        // Under the trace's lock, so that no line of another thread falls among them.
        struct Block {
            const char* text;
            std::size_t size;
        } block{text_, size_};
        gdebug_write_output(
            [](std::FILE* stream, void* arg) {
                const auto* b = static_cast<const Block*>(arg);
                std::fwrite(b->text, 1, b->size, stream);
            },
            &block);
    }
    std::free(text_);
    text_ = nullptr;
}
