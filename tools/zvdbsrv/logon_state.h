// zvdbsrv's logon state of one connection: the user whose salted logon is half done, and the user
// logged on.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <string>

struct ZvConnLogon {
    std::string pending; // user named by the last 3/30 that asked for its second step
    std::string user;    // user logged on; empty when none
    bool logged_on = false;
};
