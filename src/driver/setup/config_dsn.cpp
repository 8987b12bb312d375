// ConfigDSN and the writing of a data source.
#include "driver/setup/config_dsn.h"

#include <odbcinst.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/base/installer.h"
#include "driver/connect/dsn_settings.h"
#include "driver/setup/dialog_templates.h"

namespace vrexdrv {
namespace {

// The text a slot is written as: the two settings with a fixed choice of values are normalised.
const char* WrittenValue(const SetupBlock& block, SetupSlot slot) {
    const char* value = block.slots[slot].value;
    if (slot == kSlotPassword)
        return strcasecmp(value, "Yes") == 0 ? "Yes" : "No";
    if (slot == kSlotProtocol)
        return strcasecmp(value, "A02") == 0 ? "A02" : "A03";
    return value;
}

// The keys of a data source's section that the setup does not write this time, with their values:
// registering a name replaces its section, and these would be lost with it.
std::vector<std::pair<std::string, std::string>> KeysToKeep(const char* section, const SetupBlock& block,
                                                            bool all_written) {
    std::vector<std::pair<std::string, std::string>> kept;
    std::vector<char> names(8192);
    const int n =
        InstallerGetString(section, nullptr, "", names.data(), static_cast<int>(names.size()), "ODBC.INI");
    if (section[0] == '\0' || n <= 0)
        return kept;
    names.back() = '\0';
    for (const char* key = names.data(); *key != '\0' && key < names.data() + n;
         key += std::strlen(key) + 1) {
        if (strcasecmp(key, "Driver") == 0)
            continue;
        bool written = false;
        for (std::size_t i = 0; i < kSetupIniKeyCount; ++i)
            if (strcasecmp(key, kSetupIniKeys[i].name) == 0)
                written = all_written || block.slots[kSetupIniKeys[i].slot].given;
        if (written)
            continue;
        char value[1024];
        ReadDsnKey(section, key, "", value, sizeof value);
        kept.emplace_back(key, value);
    }
    return kept;
}

} // namespace

bool WriteDsnSettings(void* owner, SetupBlock& block) {
    const char* name = block.slots[kSlotName].value;
    if (block.add && name[0] == '\0')
        return false;
    const bool all_written = owner != nullptr;
    const auto kept =
        KeysToKeep(block.previous_name[0] != '\0' ? block.previous_name : name, block, all_written);
    if (!InstallerWriteDsn(name, block.driver)) {
        CurrentDialogHost().MessageBox(
            owner, "Data source name contains illegal characters.\nThe data source cannot be created.",
            "Vrex ODBC", MessageBoxKind::Warning);
        return false;
    }
    bool written = true;
    for (const auto& [key, value] : kept)
        written = InstallerWriteString(name, key.c_str(), value.c_str(), "ODBC.INI") && written;
    for (std::size_t i = 0; i < kSetupIniKeyCount; ++i) {
        const SetupKeyword& k = kSetupIniKeys[i];
        if (all_written || block.slots[k.slot].given)
            written = InstallerWriteString(name, k.name, WrittenValue(block, k.slot), "ODBC.INI") && written;
    }
    // A new name: the data source has moved and its old name goes.
    if (block.previous_name[0] != '\0' && strcasecmp(name, block.previous_name) != 0)
        InstallerRemoveDsn(block.previous_name);
    return written;
}

int ConfigDSN(void* parent, uint16_t request, const char* driver, const char* attributes) {
    // Only the three requests of a user's data source reach a driver's setup.
    if (request != ODBC_ADD_DSN && request != ODBC_CONFIG_DSN && request != ODBC_REMOVE_DSN)
        return 0;
    std::unique_ptr<SetupBlock> block(new (std::nothrow) SetupBlock());
    if (!block)
        return 0;
    ParseSetupAttributes(attributes, *block);
    const SetupAttribute& name = block->slots[kSlotName];
    if (name.given)
        std::memcpy(block->previous_name, name.value, sizeof block->previous_name);
    if (request == ODBC_REMOVE_DSN)
        return name.given && InstallerRemoveDsn(name.value) ? 1 : 0;
    block->parent = parent;
    block->driver = driver != nullptr ? driver : "";
    block->add = request == ODBC_ADD_DSN;
    block->is_default = strcasecmp(name.value, "Default") == 0;
    if (parent != nullptr) {
        const intptr_t end = CurrentDialogHost().RunModal(kSetupDialog, parent, ConfigDlgProc,
                                                          reinterpret_cast<intptr_t>(block.get()));
        return end == kIdOk ? 1 : 0;
    }
    return name.given && WriteDsnSettings(nullptr, *block) ? 1 : 0;
}

} // namespace vrexdrv
