// ErrorData: filling a diagnostic record.
#include "server/session/error_data.h"

bool ErrorData::Set(int32_t code, const char* sqlstate, const char* text, const char* file, int32_t line) {
    code_ = code;
    line_ = line;
    bool ok = sqlstate_.SetString(sqlstate);
    ok = text_.SetString(text) && ok;
    return file_.SetString(file) && ok;
}
