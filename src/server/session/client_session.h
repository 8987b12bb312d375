// The serving part of a session after its handshake: one request frame read, executed and
// answered at a time until the client closes, disconnects or a step fails.
//
// Threads: the session's one thread.
#pragma once

#include <memory>

class Client;
class SqlAbstractMessage;

// 0 when the session ended normally (the peer closed or sent Disconnect), -1 on a failure.
int ClientServe(Client& client);

// Reads and decodes one request frame of the session with its codec and secure flag, the body
// bounded by what its login state allows: READ_OK, READ_CLOSED when the peer closed before a frame
// began, READ_FAILED otherwise (out may then hold the message made so far).
int ReadMessage(Client& client, std::unique_ptr<SqlAbstractMessage>& out);
// Encodes and sends the message's reply frame; true on success.
bool WriteMessage(Client& client, SqlAbstractMessage& message);
