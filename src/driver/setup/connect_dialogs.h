// The connect dialog (202) and the login dialog (203) that SQLDriverConnect shows over the
// application's window when settings are missing or the application asks for a prompt. Their
// values go into the caller's buffers on OK and last only for the connect attempt.
//
// Threads: the calling thread runs the dialog on the process's dialog host.
#pragma once

#include <cstdint>

#include "platform/dialog_host.h"

namespace vrexdrv {

// A text buffer of the caller with its size (room for size - 1 characters and the NUL).
struct DialogField {
    char* text;
    int size;
};

struct ConnectDialogBlock {
    DialogField dsn;
    DialogField server;
    DialogField service;
    DialogField user;
    DialogField password;
    int32_t* protocol; // 7 for A02, 30 for A03 (-1: not set)
};

struct LoginDialogBlock {
    DialogField user;
    DialogField password;
};

intptr_t ConnectDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam);
intptr_t PswdDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam);

// Runs the dialog over window; true when the user ended it with OK.
bool RunConnectDialog(void* window, ConnectDialogBlock& block);
bool RunLoginDialog(void* window, LoginDialogBlock& block);

} // namespace vrexdrv
