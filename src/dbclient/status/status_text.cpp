// The line of a status array (see status_text.h).
#include "dbclient/status/status_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string.h>

#include "dbclient/status/intrinsics.h"
#include "dbclient/status/status_text_tables.h"
#include "dbproto/conditions.h"

namespace {

// Builds the one-line text of a status array in a local buffer and copies it out, cut to the
// caller's size. classify picks the class and text from the condition in status[0] and the
// sub-code in status[9]; idb__status_text then puts the intrinsic's name and the mode from
// status[5] and status[8] in front and the bracketed codes behind. Conditions without a class fall
// through to idb__status_message. A condition of 0 gives an empty string.
constexpr int32_t kIntrinsicMask = 0xFFF;

// The system's text for an error number (thread-safe form).
const char* system_text(int32_t number, char (&scratch)[IDB_STATUS_TEXT_AREA]) {
    // This form of strerror_r returns the text's address, which need not be in scratch, so callers
    // must use the result and not read scratch.
    return strerror_r(number, scratch, sizeof scratch);
}

// "VOL"/"BT"/"SC" area, "E"/"R" kind and the low 8 bits of the sub-code.
void location_code(int32_t subcode, char* detail) {
    if (subcode == -1) {
        std::snprintf(detail, IDB_STATUS_TEXT_AREA, "** unknown **");
        return;
    }
    const uint32_t s = static_cast<uint32_t>(subcode);
    // Bits 10 to 15 give the area, bits 8 and 9 the kind: 1283 is 0x503, so area 1, kind 1 and
    // number 3 make "BTR003".
    const uint32_t area = (s >> 10) & 0x3F;
    const uint32_t kind = (s >> 8) & 0x3;
    const char* area_text = area == 0 ? "VOL" : area == 1 ? "BT" : area == 2 ? "SC" : "?";
    const char* kind_text = kind == 0 ? "E" : kind == 1 ? "R" : "?";
    std::snprintf(detail, IDB_STATUS_TEXT_AREA, "%s%s%03u", area_text, kind_text, s & 0xFF);
}

struct ClassAndText {
    const char* class_text = nullptr;
    char text[IDB_STATUS_TEXT_AREA] = {};
    // Cleared when no text exists; idb__status_text then prints its unknown-code line and ignores
    // the class.
    bool found = true;
};

void copy_text(ClassAndText& out, const char* text) {
    if (text == nullptr)
        out.found = false;
    else
        std::snprintf(out.text, sizeof out.text, "%s", text);
}

ClassAndText classify(int32_t condition, int32_t subcode) {
    ClassAndText r;
    char scratch[IDB_STATUS_TEXT_AREA];
    if (condition == IDB_DAEMON) {
        r.class_text = "DAEMON";
        copy_text(r, idb__code_text(kIdbDaemonTexts, kIdbDaemonTextCount, subcode));
    } else if (const char* cls = idb__server_status_message(condition, subcode, r.text)) {
        r.class_text = cls;
    } else if (condition == IDB_LOCK_FAILURE) {
        r.class_text = "LOCK";
        std::snprintf(r.text, sizeof r.text, "Internal failure (%d)", subcode);
    } else if (condition == IDB_ISAM) {
        r.class_text = "ISAM";
        // Sub-codes 100 to 118 have names, so 111 reads entry 11, ENOREC; others are taken as
        // system error numbers.
        const bool named = subcode >= kIdbIsamFirst && subcode < kIdbIsamFirst + kIdbIsamNameCount;
        const char* name = named ? kIdbIsamNames[subcode - kIdbIsamFirst] : system_text(subcode, scratch);
        std::snprintf(r.text, sizeof r.text, "#%d: %s", subcode, name);
    } else if (condition == S_REMOTE) {
        r.class_text = "REMOTE";
        // Positive sub-codes are system error numbers; the rest are looked up, and 0, which has no
        // row, ends as an unknown code.
        if (subcode > 0)
            std::snprintf(r.text, sizeof r.text, "#%d: %s", subcode, system_text(subcode, scratch));
        else
            copy_text(r, idb__code_text(kIdbRemoteTexts, kIdbRemoteTextCount, subcode));
    } else {
        r.found = idb__status_message(condition, subcode, r.text) == 0;
    }
    return r;
}

} // namespace

int idb__status_message(int32_t code, int32_t subcode, char* text) {
    // Codes from 100 share the row of their hundred: 105 finds row 100 and prints path 5, while
    // 205 looks for 200, has no row and gives -1.
    const int32_t key = code < 100 ? code : code / 100 * 100;
    const char* format = idb__code_text(kIdbConditionTexts, kIdbConditionTextCount, key);
    if (format == nullptr)
        return -1;
    if (code >= 100) {
        std::snprintf(text, IDB_STATUS_TEXT_AREA, format, code % 100);
        return 0;
    }
    const char* sub = nullptr;
    if (code == IDB_BAD_SEARCH_ARGUMENT)
        sub = idb__code_text(kIdbSearchSubTexts, kIdbSearchSubTextCount, subcode);
    if (code == IDB_NO_SEARCH_RESULT)
        sub = idb__code_text(kIdbResultSubTexts, kIdbResultSubTextCount, subcode);
    if (sub)
        std::snprintf(text, IDB_STATUS_TEXT_AREA, "%s (%s)", format, sub);
    else
        std::snprintf(text, IDB_STATUS_TEXT_AREA, "%s", format);
    return 0;
}

const char* idb__server_status_message(int32_t code, int32_t subcode, char* detail) {
    for (int i = 0; i < kIdbServerFailureCount; ++i) {
        const IdbServerFailure& f = kIdbServerFailures[i];
        if (f.code != code)
            continue;
        switch (f.form) {
        case IdbDetailForm::Location:
            location_code(subcode, detail);
            break;
        case IdbDetailForm::Number:
            std::snprintf(detail, IDB_STATUS_TEXT_AREA, f.number_format, subcode);
            break;
        case IdbDetailForm::Empty:
            detail[0] = '\0';
            break;
        }
        return f.class_text;
    }
    return nullptr;
}

int idb__status_text(const int32_t* status, char* buffer, std::size_t buffer_length, int32_t* length) {
    char line[2 * IDB_STATUS_TEXT_AREA] = {};
    const int32_t condition = status[0];
    if (condition != 0) {
        ClassAndText ct = classify(condition, status[9]);
        int n = 0;
        if (!ct.found) {
            n = std::snprintf(line, sizeof line, "Unknown status code");
        } else if (status[5] != 0) {
            // Only the low 12 bits select the intrinsic; higher bits in status[5] do not disturb
            // the lookup.
            const char* name = idb__intrinsic_name(status[5] & kIntrinsicMask);
            if (name == nullptr)
                n = std::snprintf(line, sizeof line, "Inconsistent status information");
            else if (ct.class_text)
                n = std::snprintf(line, sizeof line, "%s(%d): %s: %s", name, status[8], ct.class_text,
                                  ct.text);
            else
                n = std::snprintf(line, sizeof line, "%s(%d): %s", name, status[8], ct.text);
        } else if (ct.class_text) {
            n = std::snprintf(line, sizeof line, "%s: %s", ct.class_text, ct.text);
        } else {
            n = std::snprintf(line, sizeof line, "%s", ct.text);
        }
        // snprintf returns the length it wanted, not what it wrote, so a cut line must be clamped
        // or the suffix would start past the end of line.
        std::size_t used = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1);
        // Conditions below -699 show the sub-code too: -806 with sub-code 2 and no intrinsic gives
        // "OS operation failed: errno 2 [-806:2]".
        if (condition < -699 || condition == IDB_BAD_SEARCH_ARGUMENT)
            std::snprintf(line + used, sizeof line - used, " [%d:%d]", condition, status[9]);
        else
            std::snprintf(line + used, sizeof line - used, " [%d]", condition);
    }
    std::size_t len = std::strlen(line);
    // One byte is kept for the terminator, so a length of 10 passes 9 characters. With 0 there is
    // no cut, and the buffer must hold the whole line and its terminator.
    if (buffer_length != 0 && len >= buffer_length)
        len = buffer_length - 1;
    std::memcpy(buffer, line, len);
    buffer[len] = '\0';
    *length = static_cast<int32_t>(len);
    return 0;
}

int idb_status_text(const int32_t* status, char* buffer, int32_t* length) {
    return idb__status_text(status, buffer, IDB_STATUS_TEXT_AREA, length);
}
