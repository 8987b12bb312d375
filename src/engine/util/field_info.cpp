// FieldInfo: copies that are deep for owned texts and shallow for borrowed ones.
#include "engine/util/field_info.h"

#include <cstring>

namespace {

// Keeps a copy of text in buf and answers the copy; null for null.
const char* keep_copy(std::unique_ptr<char[]>& buf, const char* text) {
    if (text == nullptr) {
        buf.reset();
        return nullptr;
    }
    size_t len = std::strlen(text);
    auto copy = std::make_unique<char[]>(len + 1);
    // The extra byte carries the terminating NUL, so the copy needs no separate ending.
    std::memcpy(copy.get(), text, len + 1);
    // The old text is released only here, after the new copy is complete, so text may point into
    // buf itself: SetName(name) on an owned name works.
    buf = std::move(copy);
    return buf.get();
}

} // namespace

FieldInfo::FieldInfo(const FieldInfo& other) {
    CopyFrom(other);
}

FieldInfo& FieldInfo::operator=(const FieldInfo& other) {
    if (this != &other) {
        // Frees the old owned texts first, since CopyFrom only overwrites the pointers when other
        // borrows. The self-test above matters because this call would otherwise free the very
        // texts to be copied.
        SetOwner(0);
        CopyFrom(other);
    }
    return *this;
}

void FieldInfo::CopyFrom(const FieldInfo& other) {
    owns_texts = other.owns_texts;
    type = other.type;
    display_width = other.display_width;
    scale = other.scale;
    storage_length = other.storage_length;
    date_format = other.date_format;
    date_base_year = other.date_base_year;
    if (other.owns_texts) {
        SetName(other.name);
        SetHeading(other.heading);
    } else {
        name = other.name;
        heading = other.heading;
    }
}

void FieldInfo::SetOwner(int flag) {
    // Looks at the old flag, so it has to come before the assignment below. Borrowed pointers are
    // left as they were.
    if (owns_texts) {
        name_buf_.reset();
        heading_buf_.reset();
        name = nullptr;
        heading = nullptr;
    }
    owns_texts = flag;
}

void FieldInfo::SetName(const char* text) {
    name = keep_copy(name_buf_, text);
}

void FieldInfo::SetHeading(const char* text) {
    heading = keep_copy(heading_buf_, text);
}
