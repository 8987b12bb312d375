// The service's saved command line (see service_host.h).
//
// The arguments are stored as one text, each in double quotes with a blank between them. Reading
// splits at blanks, tabs and line feeds outside quotes, ends a quoted part at the quote that began
// it, and keeps a backslash together with the character after it. So that every argument comes
// back as it was, a double quote inside an argument is written as a single-quoted part ('"'), and a
// backslash already travels with the character after it; only an argument ending in an unpaired
// backslash has no saved form.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "server/process/service_host.h"

namespace {

std::string service_key(const char* service) {
    return std::string("SYSTEM\\CurrentControlSet\\Services\\") + service;
}

const char* const kValueName = "CommandLine";

bool is_save_word(const char* arg) {
    return (arg[0] == '-' || arg[0] == '/') && strcasecmp(arg + 1, "save") == 0;
}

bool append_quoted(std::string* text, const char* arg) {
    *text += '"';
    for (const char* p = arg; *p != '\0'; ++p) {
        if (*p == '\\') {
            if (p[1] == '\0')
                return false;
            *text += p[0];
            *text += p[1];
            ++p;
        } else if (*p == '"') {
            *text += "\"'\"'\"";
        } else {
            *text += *p;
        }
    }
    *text += '"';
    return true;
}

} // namespace

int BuildCommandLine(int argc, const char* const* argv, std::string* text) {
    text->clear();
    int first = 1;
    if (first < argc && is_save_word(argv[first]))
        ++first;
    for (int i = first; i < argc; ++i) {
        if (i > first)
            *text += ' ';
        if (!append_quoted(text, argv[i])) {
            errno = EINVAL;
            return -1;
        }
    }
    if (text->size() >= static_cast<size_t>(SAVED_COMMAND_LINE_SIZE)) {
        errno = E2BIG;
        return -1;
    }
    return 0;
}

int SaveCommandLine(const char* service, int argc, const char* const* argv) {
    if (argc == 2 && std::strcmp(argv[1], "--") == 0) {
        DeleteCommandLine(service);
        return 0;
    }
    std::string text;
    if (BuildCommandLine(argc, argv, &text) != 0)
        return -1;
    if (text.empty()) {
        DeleteCommandLine(service);
        return 0;
    }
    return registry_write(RegistryScope::Machine, service_key(service).c_str(), kValueName, text.c_str());
}

void SplitCommandLine(const char* text, std::vector<std::string>* args) {
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        if (*p == '\0')
            return;
        std::string arg;
        char quote = 0;
        for (; *p != '\0'; ++p) {
            if (*p == '\\') {
                arg += *p;
                if (p[1] != '\0')
                    arg += *++p;
            } else if (quote != 0) {
                if (*p == quote)
                    quote = 0;
                else
                    arg += *p;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == ' ' || *p == '\t' || *p == '\n') {
                break;
            } else {
                arg += *p;
            }
        }
        args->push_back(std::move(arg));
    }
}

int LoadCommandLine(const char* service, std::vector<std::string>* args) {
    char text[SAVED_COMMAND_LINE_SIZE];
    int n =
        registry_read(RegistryScope::Machine, service_key(service).c_str(), kValueName, text, sizeof text);
    if (n <= 0)
        return 0;
    std::vector<std::string> loaded;
    if (!args->empty())
        loaded.push_back((*args)[0]);
    SplitCommandLine(text, &loaded);
    args->swap(loaded);
    return 1;
}

void DeleteCommandLine(const char* service) {
    registry_delete(RegistryScope::Machine, service_key(service).c_str(), kValueName);
}
