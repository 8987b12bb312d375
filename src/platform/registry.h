// Settings store: the product's stand-in for the system registry. Two text files, one per user and
// one for the machine, hold "[key path]" sections (key paths written as on the original system,
// e.g. "SOFTWARE\Brannholt\VREX\4.2\Directories") and "name = value" lines; lines whose first
// character is '#' or ';' are comments. Key paths and names compare without regard to case (ASCII);
// values are kept verbatim apart from surrounding white space.
//
// Files: the user file is $VREX_REGISTRY_USER, else $XDG_CONFIG_HOME/vrex/registry, else
// ~/.config/vrex/registry; the machine file is $VREX_REGISTRY_MACHINE, else /etc/vrex/registry.
// Writes go through a temporary file in the same folder and a rename, so readers see the old or
// the new file, never a half-written one. A path that is no regular file (a device, a FIFO, a
// folder) is never read or written: -1 with EINVAL. A rewritten file keeps its mode; a new user file is
// private (0600), a new machine file readable by every user (0644), like the registry's machine
// part, so that a service running as its own user reads what an administrator wrote.
//
// Threads: any; the functions keep no state. Concurrent writers of one file may lose updates.
#pragma once

#include <cstddef>
#include <string>

enum class RegistryScope { User, Machine };

// Path of the scope's file, or the empty text when it cannot be named (no home folder).
std::string registry_file(RegistryScope scope);

// Reads the value of name under key into buf (cut to size - 1, NUL-terminated). Returns the length
// of the whole value, or -1 when the file, the key or the name is missing.
int registry_read(RegistryScope scope, const char* key, const char* name, char* buf, std::size_t size);

// Sets name under key (creating the file, its folder and the key as needed). Returns 0, or -1 with
// errno set (EINVAL for a key, name or value that the file format cannot hold: a line feed, a
// ']' in the key, a '=' in the name, or a name starting with '#', ';' or '[').
int registry_write(RegistryScope scope, const char* key, const char* name, const char* value);

// Removes name under key: 0 removed, 1 not there, -1 with errno set.
int registry_delete(RegistryScope scope, const char* key, const char* name);
