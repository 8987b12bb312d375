// Environment guard for tests.
#include "support/env_guard.h"

#include <cstdlib>

namespace vrex_test {

// Saves a variable's state on each change and undoes the changes in the destructor, with had
// telling an unset variable from an empty one.
void EnvGuard::set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard() {
    // Newest first, so a variable set twice ends with its state from before the first set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->had)
            setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            unsetenv(it->name.c_str());
    }
}

} // namespace vrex_test
