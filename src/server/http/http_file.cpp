// Files of the library directory served under /file/, and the style sheet (the installed file
// first, else the built-in one).
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/gdebug.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"

namespace {

// Answers requests for library files and the style sheet with a complete HTTP/1.0 response and a
// result of 0, or returns 404 with nothing sent so that the caller can still produce an error
// page. The name's extension picks the MIME type, and the type picks the route: binary content
// goes out in raw chunks behind a flushed header, while text has its tokens replaced on the way
// into the shared page buffer. The style sheet tries the same file route first and keeps its retry
// time in the shared settings.
struct MimeType {
    const char* extension;
    const char* type;
    bool binary;
};

// The flag decides the route as well as the type: a new binary format must carry true, or its
// bytes would be read as text lines, cut at a zero byte and searched for tokens.
constexpr MimeType kMimeTypes[] = {
    {"gif", "image/gif", true},       {"jpeg", "image/jpeg", true}, {"css", "text/css", false},
    {"js", "text/javascript", false}, {"txt", "text/plain", false}, {"xml", "text/xml", false},
};
constexpr MimeType kDefaultType = {"", "text/html", false};

// Goes by what follows the last dot, ignoring case: "a.b.GIF" is image/gif, while "notes." and
// "v1.2/readme" match no entry and get the default.
const MimeType& mime_type(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr)
        for (const MimeType& t : kMimeTypes)
            if (strcasecmp(dot + 1, t.extension) == 0)
                return t;
    return kDefaultType;
}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One text line with its $ADDR and $TIME tokens replaced; any other '$' stays.
void append_text_line(const char* line) {
    const HttpState& st = http_state();
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == '$' && std::strncmp(p + 1, "ADDR", 4) == 0) {
            http_append(st.local_addr);
            http_printf(":%u", static_cast<unsigned>(st.local_port));
            // "$ADDR" is five characters long: four are skipped here and the loop's own step skips
            // the fifth.
            p += 4;
        } else if (*p == '$' && std::strncmp(p + 1, "TIME", 4) == 0) {
            char when[128];
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            localtime_r(&now, &tm);
            std::strftime(when, sizeof when, "%c", &tm);
            http_append(when);
            p += 4;
        } else {
            http_append(std::string_view(p, 1));
        }
    }
}

constexpr const char kBuiltinCss[] = "/* builtin vrexodbcd.css */\n"
                                     "body { background-image:url(bh-logo.gif);\n"
                                     " background-repeat:no-repeat; background-position:right top; }\n"
                                     "tr.hd { background-color:#e0e0e0; }\n"
                                     "tr.h2 { background-color:#e0e0e0; }\n"
                                     "tr.e  { background-color:#f0f0f0; }\n"
                                     "tr.o  { background-color:#ffffff; }\n";

} // namespace

int http_send_file(const char* name) {
    gdebug_printf('H', 2, "HTTP file: arg=%s", name);
    // Only names below the folder: no absolute names, no way up.
    if (name[0] == '/' || name[0] == '\\' || std::strstr(name, "..") != nullptr)
        return 404;
    const HttpSettings& st = http_settings();
    // With an empty directory the path below would start at the root of the file system, as
    // "/vrexodbcd/...".
    if (st.lib_dir.empty())
        return 404;
    const MimeType& type = mime_type(name);
    // Large enough for the longest result: 256 + 11 + 256 characters and the terminator make 524.
    // Longer parts are cut by the format.
    char path[600];
    std::snprintf(path, sizeof path, "%.256s/vrexodbcd/%.256s", st.lib_dir.c_str(), name);
    gdebug_printf('H', 2, " file=%s", path);
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path, type.binary ? "rb" : "r"));
    struct stat info {};
    // A folder opens too, but is no file to serve.
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return 404;
    gdebug_printf('H', 2, " mime type=%s", type.type);
    http_state().page.clear();
    http_printf("HTTP/1.0 200 OK\r\nMIME-version: 1.0\r\nContent-Type: %s\r\n\r\n", type.type);
    if (type.binary) {
        // The chunks below bypass the page buffer, so the header has to leave first.
        http_flush();
        char chunk[1024];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
            if (http_send(chunk, n) != 0)
                break;
        // Still 0 after a broken send: the 200 header is already out, so no error page may follow.
        return 0;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, file.get()) != nullptr)
        append_text_line(line);
    http_flush();
    return 0;
}

int http_style_sheet() {
    HttpSettings& st = http_settings();
    std::time_t now = std::time(nullptr);
    // After a miss at time 1000 the retry time is 1060: requests up to 1059 get the built-in sheet
    // directly, and the one at 1060 looks for the file again.
    if (now >= st.css_retry) {
        if (http_send_file("vrexodbcd.css") == 0)
            return 0;
        // An installation without its own sheet is not asked again for a minute.
        st.css_retry = now + 60;
    }
    http_state().page.clear();
    http_append("HTTP/1.0 200 OK\r\n");
    // Appends a header line at the current position, so it must come before the blank line that
    // ends the headers.
    http_expires(86400);
    http_append("Content-Type: text/css\r\n\r\n");
    http_append(kBuiltinCss);
    http_flush();
    return 0;
}
