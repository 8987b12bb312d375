// Adding, changing and removing a data source for the ODBC installer: ConfigDSN, the setup
// dialog's procedure and the writing of a data source into ODBC.INI through libodbcinst.
//
// Threads: any thread; one call works on its own setup block. Dialogs run on the process's dialog
// host, on the calling thread.
#pragma once

#include <cstdint>

#include "driver/setup/setup_block.h"
#include "platform/dialog_host.h"

namespace vrexdrv {

// request 1 adds, 2 configures, 3 removes the data source the attribute list names. With a parent
// window the setup dialog asks; without one the list is written as it is. 1 when the data source
// was written (or removed), else 0.
int ConfigDSN(void* parent, uint16_t request, const char* driver, const char* attributes);

// The procedure of the setup dialog; lparam of WM_INITDIALOG is the SetupBlock.
intptr_t ConfigDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam);

// Registers the block's data source with the driver description and writes its keys (every key
// with an owner window, else only those the attribute list named); a renamed data source leaves
// its old name. False when nothing or not all was written (a name the installer refuses shows a
// warning box over owner).
bool WriteDsnSettings(void* owner, SetupBlock& block);

} // namespace vrexdrv
