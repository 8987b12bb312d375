// The serving part of a session after its handshake: one request frame read, executed and
// answered at a time until the client closes, disconnects or a step fails.
//
// Threads: the session's one thread.
#pragma once

class Client;

// 0 when the session ended normally (the peer closed or sent Disconnect), -1 on a failure.
int ClientServe(Client& client);
