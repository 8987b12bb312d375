// Process entry, install and remove (see service_host.h).
#include "server/process/service_host.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "platform/service_unit.h"
#include "server/config/product_dirs.h"
#include "server/process/server_main.h"

namespace {

// Descriptors 0-2 stay taken, so that no descriptor the process opens (or a client handler
// inherits) is ever one of them.
void fill_standard_descriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

std::string module_path(int* err) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) {
        *err = errno;
        return "";
    }
    return std::string(buf, static_cast<size_t>(n));
}

// A "pph:" argument: the parent's process descriptor. -1 when the form is not complete.
int parent_handle(const char* word) {
    unsigned long long value = 0;
    if (std::strncmp(word, "pph:", 4) != 0 || !ParseHex(word + 4, &value) || value == 0 || value > INT_MAX)
        return -1;
    return static_cast<int>(value);
}

[[noreturn]] void end_process(int code) {
    std::fflush(nullptr);
    _exit(code);
}

// A usage error of the host's own options: the console role prints the usage.
[[noreturn]] void service_usage(const char* argv0) {
    end_process(RunConsole({argv0, "-help"}));
}

int install_failed(const char* program, int err) {
    std::printf("unable to install %s at %s\n%d: %s\n", ServiceName(), program, err,
                gdebug_syserr_text(static_cast<unsigned>(err)));
    return 1;
}

int remove_service() {
    DeleteCommandLine(ServiceName());
    int rc = platform_unit_remove(ServiceName());
    if (rc != 0) {
        int err = rc == 1 ? ENOENT : errno;
        std::printf("unable to open %s\n%d: %s\n", ServiceName(), err,
                    gdebug_syserr_text(static_cast<unsigned>(err)));
        return 1;
    }
    std::printf("%s successfully removed\n", ServiceName());
    gdebug_printf(GDEBUG_PROCESS, 1, "%s has been removed successfully.", ServiceName());
    return 0;
}

int install_service(int argc, const char* const* argv) {
    int err = 0;
    std::string program = module_path(&err);
    if (program.empty()) {
        std::printf("unable to install %s\ncannot determine module file name\n%d: %s\n", ServiceName(), err,
                    gdebug_syserr_text(static_cast<unsigned>(err)));
        return 1;
    }
    // A command line that cannot be saved fails the install before anything is written.
    std::string text;
    if (BuildCommandLine(argc, argv, &text) != 0)
        return install_failed(program.c_str(), errno);
    if (InstallService(program.c_str()) != 0)
        return 1;
    if (SaveCommandLine(ServiceName(), argc, argv) != 0)
        return install_failed(program.c_str(), errno);
    return 0;
}

} // namespace

std::string ServiceUser() {
    char user[256];
    if (product_registry_value("Service", "User", user, sizeof user) > 0)
        return user;
    return SERVICE_DEFAULT_USER;
}

int InstallService(const char* program) {
    std::string user = ServiceUser();
    int rc = platform_unit_write(ServiceName(), ServiceString(IDS_SERVICE_DESCRIPTION), program,
                                 SERVICE_ENV_NAME, user.c_str());
    if (rc < 0 && errno != EINVAL) {
        // The unit could not be written: the folder is what the administrator has to look at.
        int err = errno;
        std::string dir = platform_unit_dir();
        if (err == ENOENT)
            std::printf("unable to install %s: the unit folder %s does not exist (VREX_SYSTEMD_DIR names "
                        "another)\n%d: %s\n",
                        ServiceName(), dir.c_str(), err, gdebug_syserr_text(static_cast<unsigned>(err)));
        else
            std::printf("unable to install %s: cannot write %s/%s.service\n%d: %s\n", ServiceName(),
                        dir.c_str(), ServiceName(), err, gdebug_syserr_text(static_cast<unsigned>(err)));
        return 1;
    }
    if (rc < 0)
        return install_failed(program, errno);
    if (rc == 1) {
        std::printf("%s successfully updated at %s\n", ServiceName(), program);
        gdebug_printf(GDEBUG_PROCESS, 1, "%s has been updated successfully at %s.", ServiceName(), program);
    } else {
        std::printf("%s successfully installed at %s\n", ServiceName(), program);
        gdebug_printf(GDEBUG_PROCESS, 1, "%s has been installed successfully at %s.", ServiceName(), program);
    }
    return 0;
}

int ServiceEntry(int argc, char** argv) {
    fill_standard_descriptors();
    // A peer (or a reader of our output) that went away must give a write error, not end us.
    signal(SIGPIPE, SIG_IGN);
    BindServiceEventSource();
    gdebug_set_output_flags("*1", nullptr);
    SetServiceName(ServiceString(IDS_SERVICE_NAME));
    if (ServiceName()[0] == '\0') {
        gdebug_printf(GDEBUG_PROCESS, 0,
                      "service initialization failed: string resource IDS_SERVICE_NAME not found");
        end_process(1);
    }
    const char* argv0 = argc > 0 ? argv[0] : "vrexodbcd";

    if (argc > 1 && (argv[1][0] == '-' || argv[1][0] == '/')) {
        int parent = parent_handle(argv[1] + 1);
        if (parent >= 0) {
            std::vector<std::string> args = {argv0};
            for (int i = 2; i < argc; ++i)
                args.push_back(argv[i]);
            end_process(RunChildProcess(parent, std::move(args)));
        }
    }

    // The host's own options come first; the first other option word belongs to the server.
    enum { NONE, INSTALL, REMOVE } action = NONE;
    std::vector<const char*> rest = {argv0};
    int i = 1;
    for (; i < argc && (argv[i][0] == '-' || argv[i][0] == '/'); ++i) {
        const char* word = argv[i] + 1;
        if (std::strncmp(word, "pph:", 4) == 0)
            service_usage(argv0);
        bool install = strncasecmp(word, "install", 7) == 0;
        bool remove = strncasecmp(word, "remove", 6) == 0;
        if (!install && !remove)
            break;
        const char* tail = word + (install ? 7 : 6);
        if (*tail != '\0' && *tail != ':')
            break;
        if (action != NONE)
            service_usage(argv0);
        action = install ? INSTALL : REMOVE;
        if (*tail == ':') {
            if (tail[1] == '\0')
                service_usage(argv0);
            SetServiceName(tail + 1);
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            SetServiceName(argv[++i]);
        }
    }
    for (; i < argc; ++i)
        rest.push_back(argv[i]);

    if (action == INSTALL)
        end_process(install_service(static_cast<int>(rest.size()), rest.data()));
    if (action == REMOVE) {
        if (rest.size() > 1)
            service_usage(argv0);
        end_process(remove_service());
    }
    std::vector<std::string> args(rest.begin(), rest.end());
    const char* service = std::getenv(SERVICE_ENV_NAME);
    if (service != nullptr && *service != '\0') {
        // A run the unit started: the service's name comes first, the rest are start parameters.
        args[0] = service;
        end_process(ServiceMain(std::move(args)));
    }
    end_process(RunConsole(std::move(args)));
}
