// SqlAbstractMessage: one request of the driver and, after the exchange, its reply. A message holds
// four element lists (request header, request body, reply header, reply body) built by its class's
// constructor with every element at its default; the caller fills the request elements, calls
// Execute on the connection's session, reads the reply elements it needs and destroys the message.
// Execute frames the request plain or encrypted on the session, reads the reply frame and decodes
// its elements within the received body.
//
// Threads: a message belongs to one call on one thread; Execute runs under the connection's call
// lock, so the session's one buffer and key state are never used by two exchanges at once.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/base/list.h"
#include "driver/proto/element.h"
#include "driver/proto/wire.h"

namespace vrexdrv {

class ClibConnection;

class SqlAbstractMessage {
  public:
    // A reply body above this many bytes (or below 0) ends the exchange before any allocation.
    static constexpr int32_t kMaxReplyBody = 256 * 1024 * 1024;

    SqlAbstractMessage() = default;
    virtual ~SqlAbstractMessage() = default;
    SqlAbstractMessage(const SqlAbstractMessage&) = delete;
    SqlAbstractMessage& operator=(const SqlAbstractMessage&) = delete;

    // The message number sent in the frame.
    virtual int MessageType() const = 0;
    // True when the reply body begins with a ResultSetDescription.
    virtual bool HasResultSet() const { return false; }
    // False for the requests that carry a password: sent without a hex dump, never traced.
    virtual bool IsTraceable() const { return true; }

    // Sends the request and reads the reply: the reply's return code (kind FK_REPLY), or -1 with
    // kind FK_COMMUNICATION, FK_SHORT_REPLY or FK_MEMORY. A reply the session still owes to an
    // earlier request is read first.
    int32_t Execute(int32_t& kind, ClibConnection& session);
    // The two halves of Execute, for a request whose reply is read later: Send answers 1 sent, or 0
    // with kind set; Receive answers as Execute does.
    int Send(int32_t& kind, ClibConnection& session);
    int32_t Receive(int32_t& kind, ClibConnection& session);
    // Stores id into the request header's leading StatementId; 0 when the message has none.
    int SetStatementId(uint32_t id);

    // The element at position n of a list, as its class (the message's table fixes which it is).
    template <class E> static E* At(List& list, int16_t n) { return static_cast<E*>(list.ItemAt(n)); }

    // Destroyed in the order reply body, reply header, request body, request header.
    List requestHeader;
    List requestBody;
    int32_t bodyLength = 0;
    List replyHeader;
    List replyBody;
    bool constructionFailed = false;

  protected:
    // Appends a new E at its default value; once an element could not be allocated no more are
    // made and the message is never sent.
    template <class E> void Add(List& list) {
        if (constructionFailed)
            return;
        auto element = alloc_new<E>();
        if (!element) {
            constructionFailed = true;
            return;
        }
        list.Append(element.release());
    }

  private:
    int SendRequest(int32_t& kind, ClibConnection& session);
    int ReadReply(int32_t& kind, ClibConnection& session);
    // Receives the reply header and any key block: the body length into bodyLength.
    int ReadReplyHeader(int32_t& kind, ClibConnection& session, bool secure);
    // Decodes the elements of list from position, each starting before end.
    static int DecodeList(List& list, const uint8_t*& position, const uint8_t* end, int32_t& kind);
};

} // namespace vrexdrv
