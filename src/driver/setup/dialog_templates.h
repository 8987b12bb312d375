// The driver's three dialogs as templates for the dialog host: the data-source setup (201), the
// connect dialog (202) and the login dialog (203), with the control numbers their procedures use.
//
// Threads: constant data; any thread.
#pragma once

#include "platform/dialog_host.h"

namespace vrexdrv {

constexpr int kSetupDialogId = 201;
constexpr int kConnectDialogId = 202;
constexpr int kLoginDialogId = 203;

// Control numbers shared by the three dialogs.
constexpr int kCtlName = 301; // data source name
constexpr int kCtlDescription = 302;
constexpr int kCtlServer = 303;
constexpr int kCtlService = 304;
constexpr int kCtlUser = 305;
constexpr int kCtlPassword = 306;    // 201: "ask for a password" check box; 202, 203: hidden edit
constexpr int kCtlProtocolA02 = 307; // check box: the backward compatible A02 protocol

extern const DialogTemplate kSetupDialog;
extern const DialogTemplate kConnectDialog;
extern const DialogTemplate kLoginDialog;

} // namespace vrexdrv
