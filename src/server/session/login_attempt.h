// A login attempt's turn under the throttle (login_throttle.h): before the credentials are checked
// the attempt asks for its delay and waits it out, so that its answer comes no sooner for a right
// password than for a wrong one. A client that goes away meanwhile ends the wait at once: no
// handler sits out a delay for nobody.
//
// Threads: the session's thread.
#pragma once

#include <cstdint>
#include <string>

enum class LoginTurn {
    Check,      // the delay is over: check the credentials
    Refused,    // refused unchecked: the peer has more attempts waiting than it may
    ClientGone, // the client hung up during the delay
};

// Takes the attempt's turn for the peer's address, watching socket (-1: none) while it waits.
LoginTurn login_attempt_turn(const std::string& peer, int socket);
// The attempt whose turn came (Check) ended: logged in, or its credentials refused. An attempt
// Refused or ClientGone has ended already.
void login_attempt_checked(const std::string& peer, bool logged_in);

// Waits up to ms for the peer of socket to hang up: true when it did (at once then), false when
// the time passed. Bytes the peer sends meanwhile stay unread.
bool client_gone_within(int socket, int64_t ms);
