// The product's directories (etc, lib), read from the settings store (platform/registry.h) under
// "SOFTWARE\Brannholt\VREX\4.2\<subkey>": the user file first, then the machine file. Without them
// the program cannot find its files and stops with exit code 2.
//
// Threads: product_etc_dir and product_lib_dir share one static buffer: call them from one thread
// (start-up) and copy what is kept.
#pragma once

#include <cstddef>

// Key path of the product's settings (the subkey is joined with a backslash).
inline constexpr const char* PRODUCT_REGISTRY_KEY = "SOFTWARE\\Brannholt\\VREX\\4.2";

// Reads the value name under the product key's subkey, from the user file, else the machine file,
// into buf (size bytes). Returns its length without the NUL, or -1 when neither has it or it does
// not fit.
int product_registry_value(const char* subkey, const char* name, char* buf, std::size_t size);

// The etc (lib) directory: the value "etc" ("lib") under "Directories", else the value
// "BaseDirectory" there followed by "/etc" ("/lib"). Null when neither exists.
const char* product_dir_lookup(const char* which);

// product_dir_lookup("etc") and ("lib"), or the stop below. The text lies in a static buffer that
// the next call of either overwrites.
const char* product_etc_dir();
const char* product_lib_dir();

// Writes "Unable to obtain VREX\Directories\BaseDirectory" and the message for the user to standard
// error and ends the process with exit code 2.
[[noreturn]] void product_dirs_stop();
