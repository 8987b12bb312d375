// The controls of dialogs 201, 202 and 203 in their order, with kinds, labels and captions; the
// layout is the host's.
#include "driver/setup/dialog_templates.h"

#include <iterator>

#include "driver/base/odbc_level.h"

namespace vrexdrv {
namespace {

using K = DialogControlKind;

// Shared by the setup and connect dialogs, so "b" must stay free as an access key in both.
constexpr const char* kProtocolText = "Use &backward compatible A02 network protocol";

// Controls numbered -1 are never addressed by the procedures. Each label stands directly before
// its edit, since a label's access key (the letter after &) moves to the control that follows it.
// The letters differ within a dialog, hence "Ser&vice" beside "&Server". kCtlPassword is a check
// box here, so the setup procedure uses SetCheck and IsChecked on it.
constexpr DialogControl kSetupControls[] = {
    {-1, K::GroupBox, "Data Source"},
    {-1, K::Label, "&Name:"},
    {kCtlName, K::Edit, nullptr},
    {-1, K::Label, "&Description:"},
    {kCtlDescription, K::Edit, nullptr},
    {-1, K::Label, "&User Name:"},
    {kCtlUser, K::Edit, nullptr},
    {kCtlPassword, K::CheckBox, "Ask for &Password"},
    {-1, K::GroupBox, "Network Connection"},
    {-1, K::Label, "&Server:"},
    {kCtlServer, K::Edit, nullptr},
    {-1, K::Label, "Ser&vice:"},
    {kCtlService, K::Edit, nullptr},
    {kCtlProtocolA02, K::CheckBox, kProtocolText},
    {kIdOk, K::DefaultButton, "OK"},
    {kIdCancel, K::Button, "Cancel"},
};

// Here kCtlPassword is an edit that hides its text, and ConnectDlgProc reads it as text. Every
// number that procedure uses needs its control in this list.
constexpr DialogControl kConnectControls[] = {
    {-1, K::Label, "&Data Source:"},
    {kCtlName, K::Edit, nullptr},
    {-1, K::Label, "&Server:"},
    {kCtlServer, K::Edit, nullptr},
    {-1, K::Label, "Ser&vice:"},
    {kCtlService, K::Edit, nullptr},
    {kCtlProtocolA02, K::CheckBox, kProtocolText},
    {-1, K::Label, "&User Name:"},
    {kCtlUser, K::Edit, nullptr},
    {-1, K::Label, "&Password:"},
    {kCtlPassword, K::PasswordEdit, nullptr},
    {kIdOk, K::DefaultButton, "OK"},
    {kIdCancel, K::Button, "Cancel"},
};

constexpr DialogControl kLoginControls[] = {
    {-1, K::Label, "&User Name:"},   {kCtlUser, K::Edit, nullptr},
    {-1, K::Label, "&Password:"},    {kCtlPassword, K::PasswordEdit, nullptr},
    {kIdOk, K::DefaultButton, "OK"}, {kIdCancel, K::Button, "Cancel"},
};

} // namespace

// The header's extern declarations give these const objects external linkage; without that include
// they would be local to this file. std::size keeps the count in step when a control is added.
const DialogTemplate kSetupDialog = {kSetupDialogId, kSetupCaption[kWordSize], 400, 330,
                                     kSetupControls, std::size(kSetupControls)};
const DialogTemplate kConnectDialog = {kConnectDialogId, "Connect to Vrex Server",   360, 280,
                                       kConnectControls, std::size(kConnectControls)};
const DialogTemplate kLoginDialog = {kLoginDialogId, "Vrex Server Login",      300, 150,
                                     kLoginControls, std::size(kLoginControls)};

} // namespace vrexdrv
