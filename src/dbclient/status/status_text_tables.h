// Constant tables behind the status texts: condition texts, sub-texts of -54 and -55, the
// DAEMON and REMOTE sub-code texts, the server-failure classes and the ISAM error names (the
// intrinsic names are in intrinsics.h).
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

struct IdbCodeText {
    int32_t code;
    const char* text;
};

// The text of code in table, or null.
const char* idb__code_text(const IdbCodeText* table, int count, int32_t code);

template <int N> const char* idb__code_text(const IdbCodeText (&table)[N], int32_t code) {
    return idb__code_text(table, N, code);
}

// How the detail of a server failure is made from its sub-code.
enum class IdbDetailForm { Location, Number, Empty };

struct IdbServerFailure {
    int32_t code;
    const char* class_text;
    IdbDetailForm form;
    const char* number_format; // for IdbDetailForm::Number
};

extern const IdbCodeText kIdbConditionTexts[];
extern const int kIdbConditionTextCount;
extern const IdbCodeText kIdbSearchSubTexts[]; // -54
extern const int kIdbSearchSubTextCount;
extern const IdbCodeText kIdbResultSubTexts[]; // -55
extern const int kIdbResultSubTextCount;
extern const IdbCodeText kIdbDaemonTexts[];
extern const int kIdbDaemonTextCount;
extern const IdbCodeText kIdbRemoteTexts[];
extern const int kIdbRemoteTextCount;
extern const IdbServerFailure kIdbServerFailures[];
extern const int kIdbServerFailureCount;

// ISAM error names for sub-codes kIdbIsamFirst .. kIdbIsamFirst + kIdbIsamNameCount - 1.
inline constexpr int32_t kIdbIsamFirst = 100;
extern const char* const kIdbIsamNames[];
extern const int kIdbIsamNameCount;
