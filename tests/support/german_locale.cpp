// german_locale: localedef into a temporary folder kept for the life of the test process.
#include "support/german_locale.h"

#include <sys/wait.h>

#include <cstdlib>
#include <memory>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vrex_test {

// Runs localedef once through ChildProcess and keeps the outcome in a static, so later calls
// neither build again nor retry a failure.
bool german_locale_available() {
    // Static because LOCPATH goes on pointing into this folder after the call returns.
    static std::unique_ptr<TempDir> dir;
    static const bool built = [] {
        dir = std::make_unique<TempDir>("vrex-locale");
        ChildProcess localedef;
        if (!localedef.start("/usr/bin/localedef",
                             {"-i", "de_DE", "-f", "ISO-8859-1", dir->file(kGermanLocale)},
                             dir->file("localedef.log")))
            return false;
        int status = localedef.wait_exit();
        // -1 means the wait gave no status, so it is ruled out before the status macros look at
        // it.
        bool ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ok)
            setenv("LOCPATH", dir->path().c_str(), 1);
        return ok;
    }();
    return built;
}

} // namespace vrex_test
