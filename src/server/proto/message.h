// The request and reply of one wire message. A message object is made by CreateObject from the id of
// a request frame; it owns four element lists (the request's head and body, the reply's status and
// data), decodes the request body into them and encodes its reply into the process's one frame
// buffer. What a request does is no concern of this layer: the session's table of handlers, keyed
// by the message id, executes it. The session does the socket, the session keys and the
// encryption; the framing steps here call it through the operations message_frame.h lists.
//
// Threads: the frame buffer, the name buffer and the pending error are process-wide and unlocked: a
// client-handler process serves one session on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/alloc_seam.h"
#include "odbcproto/ids.h"
#include "server/proto/codec.h"
#include "server/proto/constants.h"
#include "server/proto/element_types.h"
#include "server/proto/lists.h"

class SqlAbstractMessage : public SqlServerIdentifiers, public ErrorConstants {
  public:
    // Results of reading a request frame (ReadRequestFrame, the session's ReadMessage).
    static constexpr int READ_FAILED = 0;
    static constexpr int READ_OK = 1;
    static constexpr int READ_CLOSED = 4;
    // The largest request body a frame may announce.
    static constexpr int32_t MAX_BODY = 16 * 1024 * 1024;
    // The largest before login: the connect request and the temporary data source's entries (each
    // at most about 1.4 KiB of text) with room to spare. A peer that has not logged in never makes
    // the session hold more than this for it.
    static constexpr int32_t MAX_LOGIN_BODY = 16 * 1024;

    virtual ~SqlAbstractMessage() = default;
    SqlAbstractMessage(const SqlAbstractMessage&) = delete;
    SqlAbstractMessage& operator=(const SqlAbstractMessage&) = delete;

    virtual int MessageType() const = 0;
    // False for requests that carry a password: their bodies are never hex-dumped.
    virtual bool IsTraceable() const { return true; }

    // The message for the id; false (out empty) for an id without a class or when memory is short.
    // With reuse, a message of the id kept by Recycle is handed out again (its request elements are
    // then all decoded anew, which is why a request without a body never gets one).
    static bool CreateObject(int id, std::unique_ptr<SqlAbstractMessage>& out, bool reuse = false);
    // Keeps a message whose reply went out for the next request of its id, when its class can be
    // reused (the rows and values requests, which come one after another); else it is deleted.
    static void Recycle(std::unique_ptr<SqlAbstractMessage> done);
    // prefix + the id's trace name + suffix (either affix may be none), in one process-wide buffer
    // that the next call overwrites.
    static const char* MessageName(int id, const char* prefix, const char* suffix);
    // "<Class>::ServerExecute" for the id (the name the id's handler traces under), "" for an id
    // without a class.
    static const char* HandlerName(int id);

    // The framing steps between the socket operations.
    // Decodes head then body elements from the n bytes at body; false when one fails.
    bool DecodeRequest(uint8_t* body, size_t n, const ClientCodec& codec);
    // The payload length of the reply (status and data elements), also stored in replySize.
    size_t ComputeReplySize();
    // Encodes the reply's elements into exactly replySize bytes at payload; false when one fails.
    bool EncodeReply(uint8_t* payload, const ClientCodec& codec);

    void SetReturnCode(int16_t code) { returnCode->value = code; }
    int16_t ReturnCode() const { return static_cast<int16_t>(returnCode->value); }

    AbstractElementList requestHead;
    AbstractElementList requestBody;
    uint32_t replySize = 0;
    AbstractElementList replyStatus;
    AbstractElementList replyData;
    bool constructionFailed = false;

  protected:
    SqlAbstractMessage() = default;

    // Forgets the reply of the last execution so that the message can serve the next request of
    // its id; false for classes that are not reused.
    virtual bool ForgetReply() { return false; }

    // A new element appended to a list (in declaration order, which is wire order); none, with
    // constructionFailed set, when memory is short.
    template <class T> T* Add(AbstractElementList& list) {
        std::unique_ptr<T> e = alloc_new<T>();
        if (!e) {
            constructionFailed = true;
            return nullptr;
        }
        T* raw = e.get();
        list.Append(std::move(e));
        return raw;
    }
    template <class T> T* Head() { return Add<T>(requestHead); }
    template <class T> T* Body() { return Add<T>(requestBody); }
    template <class T> T* Reply() { return Add<T>(replyData); }

  private:
    ReturnCodeElement* const returnCode = Add<ReturnCodeElement>(replyStatus);
};

// The base of the message class of one id: the id is a constant of the class, so a table that
// pairs ids with classes takes it from the class and cannot pair an id with another class.
template <int Id> class MessageOf : public SqlAbstractMessage {
  public:
    static constexpr int kId = Id;
    int MessageType() const final { return Id; }
};

// The process-wide frame buffer: true when it holds at least need bytes. A buffer too small is
// freed and replaced by one of need + 1024 bytes; it never shrinks. False when memory is short
// (the capacity is then 0).
bool GrowMessageBuffer(size_t need);
uint8_t* MessageBuffer();
size_t MessageBufferCapacity();
