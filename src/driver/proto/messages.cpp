// The operations particular to single message classes: the login texts and the server's diagnostic.
#include "driver/proto/messages.h"

#include <memory>

#include "common/alloc_seam.h"

namespace vrexdrv {

// The && chain stops at the first text that cannot be stored, leaving the later elements at their
// defaults, so after 0 the request may be half filled.
int ConnectMessage::SetLogin(const char* data_source, const char* user, const char* password) {
    // A failed construction leaves the lists short, so the positions used below might have no
    // element to dereference.
    if (constructionFailed)
        return 0;
    return At<DataSource>(requestHeader, 0)->SetValue(data_source) &&
           At<UserName>(requestHeader, 1)->SetValue(user) &&
           At<Password>(requestHeader, 2)->SetValue(password);
}

int ErrorMessage::AddToErrorList(DiagQueue& queue) {
    const auto* state = At<Sqlstate>(replyBody, 0);
    const auto* code = At<ErrorCodeElement>(replyBody, 1);
    const auto* text = At<ErrorText>(replyBody, 2);
    const auto* file = At<FileName>(replyBody, 3);
    const auto* line = At<LineNumber>(replyBody, 4);
    if (!state || !code || !text || !file || !line)
        return 0;
    auto record = alloc_new<ErrorData>();
    if (!record || !record->Setup(ErrorData::FROM_SERVER, code->value, state->value, text->value, file->value,
                                  line->value))
        return 0;
    // The queue takes the record over only here, after Setup has succeeded, so no partly filled
    // record reaches it.
    queue.AppendRecord(std::move(record));
    return 1;
}

} // namespace vrexdrv
