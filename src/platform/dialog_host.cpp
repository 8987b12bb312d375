// The headless dialog host and the process's current host.
#include "platform/dialog_host.h"

#include <atomic>
#include <cstdio>

namespace {

// Keeps the process's current dialog host in an atomic pointer, where null stands for the built-in
// headless host.
HeadlessDialogHost headless_host;
std::atomic<DialogHost*> current_host{nullptr};

} // namespace

intptr_t HeadlessDialogHost::RunModal(const DialogTemplate&, void*, DialogProc, intptr_t) {
    return kIdCancel;
}

void HeadlessDialogHost::MessageBox(void*, const char* text, const char* caption, MessageBoxKind) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

DialogRect HeadlessDialogHost::Screen() {
    return {0, 0, 1024, 768};
}

DialogHost& CurrentDialogHost() {
    DialogHost* host = current_host.load();
    // The pointer was loaded once into a local, so a concurrent SetDialogHost(nullptr) cannot slip
    // a null between the test and the dereference.
    return host ? *host : headless_host;
}

void SetDialogHost(DialogHost* host) {
    current_host.store(host);
}
