// Failure kinds turned into diagnostics; the server's own record fetched on the same session.
#include "driver/proto/exchange_error.h"

#include "common/alloc_seam.h"
#include "driver/proto/messages.h"
#include "odbcproto/values.h"

namespace vrexdrv {

namespace {

// Fetches the server's pending record. A failed fetch or a server with nothing pending still
// leaves a record, so a failure never reads as a blank diagnostic.
int32_t fetch_server_record(DiagQueue& queue, ClibConnection& session, uint32_t server_id, int32_t code) {
    auto request = alloc_new<ErrorMessage>();
    if (!request || request->constructionFailed) {
        VREX_POST_DIAG(queue, code, Diag::InternalError);
        return -1;
    }
    request->SetStatementId(server_id);
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = request->Execute(kind, session);
    // The return code is decoded before the record: a server with nothing pending may send only it.
    const auto* answered = SqlAbstractMessage::At<ReturnCodeElement>(request->replyHeader, 0);
    if (kind == FK_REPLY && rc == odbcproto::RC_SUCCESS)
        request->AddToErrorList(queue);
    else if (kind == FK_REPLY || (kind == FK_SHORT_REPLY && answered->value == odbcproto::RC_NO_DATA_FOUND))
        VREX_POST_DIAG(queue, code, Diag::InternalError);
    else
        VREX_POST_DIAG(queue, code, Diag::CommunicationFailure);
    return code;
}

} // namespace

int32_t HandleExchangeError(DiagQueue& queue, ClibConnection& session, uint32_t server_id, int32_t code,
                            int32_t kind, bool fetch_on_no_data) {
    if (code == odbcproto::RC_SUCCESS)
        return 0;
    switch (kind) {
    case FK_COMMUNICATION:
        return VREX_POST_DIAG(queue, code, Diag::CommunicationFailure);
    case FK_SHORT_REPLY:
        return VREX_POST_DIAG(queue, code, Diag::InternalError);
    case FK_MEMORY:
        return VREX_POST_DIAG(queue, code, Diag::MemoryAllocation);
    case FK_REPLY:
        if (code == odbcproto::RC_NO_DATA_FOUND && !fetch_on_no_data)
            return code;
        return fetch_server_record(queue, session, server_id, code);
    default:
        return 0;
    }
}

} // namespace vrexdrv
