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
    Refused,    // refused unchecked: the peer or user has more attempts waiting than it may
    ClientGone, // the client hung up during the delay
};

// Takes the turn of an attempt of user from the peer's address, watching socket (-1: none) while
// it waits. When Refused, *retry_seconds (when given) gets the seconds until a retry is let in.
LoginTurn login_attempt_turn(const std::string& peer, const std::string& user, int socket,
                             int* retry_seconds = nullptr);
// How the check of an attempt whose turn came (Check) went.
enum class LoginChecked {
    Right,     // its credentials were right (whether or not the login went on to succeed)
    Wrong,     // its credentials were checked and refused: a failed login
    Unchecked, // they could not be checked (a database not reached, a data source refused)
};
// The attempt whose turn came (Check) ended so. An attempt Refused or ClientGone has ended
// already.
void login_attempt_checked(const std::string& peer, const std::string& user, LoginChecked checked);
// The refusal's text for a retry in seconds: "Too many failed logins - try again in N seconds".
std::string login_throttled_text(int retry_seconds);

// Waits up to ms for the peer of socket to hang up: true when it did (at once then), false when
// the time passed. Bytes the peer sends meanwhile stay unread.
bool client_gone_within(int socket, int64_t ms);
