// qerr_message: a status as the catalogue's main message and detail lines, for a client.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/util/msgcat.h"
#include "engine/util/qstatus.h"

namespace {

constexpr size_t kAreaSize = 1024;
constexpr int kMaxDetailLines = 99;
// Largest status whose catalogue ids (100 * status + 99) still fit the resource numbers.
constexpr int kMaxCatalogStatus = (INT_MAX - 20000 - kMaxDetailLines) / 100;

// The main message, its NUL, then the detail lines each ended by '\n', then a NUL.
char message_area[kAreaSize];

const char* lookup(int id) {
    const char* text = nls_catgets(nls_catalog(), NLS_MSG_SET, id, nullptr);
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// Appends the detail lines of status behind the message's NUL; returns the first one or null.
const char* append_details(int status, size_t pos) {
    const char* first = nullptr;
    for (int i = 1; i <= kMaxDetailLines; ++i) {
        // Each line needs at least its '\n' and the closing NUL.
        if (pos + 2 > kAreaSize)
            break;
        const char* line = lookup(100 * status + i);
        if (line == nullptr)
            break;
        size_t len = std::min(std::strlen(line), kAreaSize - pos - 2);
        if (first == nullptr)
            first = message_area + pos;
        std::memcpy(message_area + pos, line, len);
        pos += len;
        message_area[pos++] = '\n';
        message_area[pos] = '\0';
    }
    return first;
}

} // namespace

const char* qerr_message(int status, const char** message, const char** detail, const char** info,
                         const char** file, int* line) {
    const char* details = nullptr;
    if (status < 1) {
        std::snprintf(message_area, kAreaSize, "no error");
    } else {
        const char* main = status <= kMaxCatalogStatus ? lookup(100 * status) : nullptr;
        if (main == nullptr) {
            std::snprintf(message_area, kAreaSize, "unable to obtain message #%d:%d", NLS_MSG_SET, status);
        } else {
            int n = std::snprintf(message_area, kAreaSize, "%s (#%d)", main, status);
            size_t end = std::min(static_cast<size_t>(n), kAreaSize - 1);
            details = append_details(status, end + 1);
        }
    }
    if (message)
        *message = message_area;
    if (detail)
        *detail = details;
    if (info)
        *info = q_info;
    if (file)
        *file = qerr_last_file();
    if (line)
        *line = qerr_last_line();
    return message_area;
}
