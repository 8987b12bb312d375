// The scratch folder of fuzz entries.
#include "fuzz/server/scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

FuzzScratch::FuzzScratch(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs tmpl's own buffer; on failure dir_
    // stays empty.
    if (mkdtemp(tmpl.data()) != nullptr)
        dir_ = tmpl;
}

FuzzScratch::~FuzzScratch() {
    if (dir_.empty())
        return;
    for (const std::string& name : names_)
        unlink(path(name.c_str()).c_str());
    rmdir(dir_.c_str());
}

bool FuzzScratch::write(const char* name, std::string_view text) {
    if (dir_.empty())
        return false;
    // Recorded before the file is opened, so that the destructor also removes one left by a failed
    // write.
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
        names_.emplace_back(name);
    std::string file = path(name);
    unlink(file.c_str());
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        // The system call may take fewer bytes than asked, so the loop goes on from done; the ::
        // is needed because the member function hides it.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == text.size();
}
