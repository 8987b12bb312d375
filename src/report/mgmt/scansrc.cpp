// The source stack: pushes, reading whole lines of scripts with their echo, and popping.

#include "report/mgmt/scansrc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Keeps script input as a chain of sources owned from g_top downwards through next_. A push moves
// the old top into the new source, and GetChar draws bytes from buffer_, calling Fill when it has
// none to give: a file source loads its next useful line there, while a text source already holds
// its whole text. SetArgs and scan_pop hand the session a pointer into a source's own argv_, so
// the session must be given other arguments when that source goes. find_script stands apart from
// the stack and only tests which path is readable.
constexpr std::size_t kMaxPath = 1023;

std::unique_ptr<ScanSource> g_top;

bool readable(const std::string& path) {
    return path.size() <= kMaxPath && access(path.c_str(), R_OK) == 0;
}

// The path as given, then with its file name (after the last '/') lower-cased.
bool try_both(std::string& result, const std::string& prefix, const std::string& name) {
    result = prefix + name;
    if (readable(result))
        return true;
    std::size_t slash = result.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < result.size(); ++i)
        result[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result[i])));
    // On failure result still holds the lower-cased attempt, so only the return value tells
    // whether a file was found.
    return readable(result);
}

} // namespace

ScanSource::~ScanSource() {
    if (stream_ != nullptr) {
        if (type_ != SC_FILE)
            panic("type == SC_FILE", __FILE__, __LINE__);
        if (stream_ != stdin)
            std::fclose(stream_);
    }
    // A long chain of sources is released one by one, never by recursion.
    while (next_ != nullptr)
        next_ = std::move(next_->next_);
}

ScanSource* ScanSource::Push(std::unique_ptr<ScanSource> src) {
    // The old top has to move into src before g_top is assigned; otherwise the assignment would
    // destroy the whole chain.
    src->next_ = std::move(g_top);
    g_top = std::move(src);
    return g_top.get();
}

ScanSource* ScanSource::PushFile(std::unique_ptr<ScanSource> src, const char* path, std::FILE* stream) {
    if (stream == nullptr)
        panic("fp != NULL", __FILE__, __LINE__);
    src->path_ = path != nullptr ? path : "";
    src->stream_ = stream;
    src->type_ = SC_FILE;
    return Push(std::move(src));
}

ScanSource* ScanSource::PushString(std::unique_ptr<ScanSource> src, const char* text, int length) {
    if (src->stream_ != nullptr)
        panic("fp == NULL", __FILE__, __LINE__);
    // A zero or negative length gives an empty text, for which the first GetChar returns 0.
    src->buffer_.assign(text, static_cast<std::size_t>(length > 0 ? length : 0));
    src->type_ = SC_STRING;
    return Push(std::move(src));
}

ScanSource* ScanSource::PushInternal(std::unique_ptr<ScanSource> src, const char* text, int length) {
    ScanSource* top = PushString(std::move(src), text, length);
    // PushString has just set SC_STRING. Changing it here is early enough, because FillText looks
    // at the type only at the first read, so internal texts are not echoed.
    top->type_ = SC_INTERNAL;
    return top;
}

void ScanSource::SetArgs(int argc, const char* const* argv) {
    args_.clear();
    argv_.clear();
    if (argc != 0) {
        RPT_ASSERT(argc > 0);
        RPT_ASSERT(argv != nullptr);
        for (int i = 0; i < argc; ++i) {
            RPT_ASSERT(argv[i] != nullptr);
            args_.emplace_back(argv[i]);
        }
        // Pointers are taken only after the last copy: args_ may move its strings while it grows,
        // and a short string keeps its bytes inside the object, so an earlier c_str() could
        // dangle.
        for (const std::string& arg : args_)
            argv_.push_back(arg.c_str());
    }
    // The session keeps this pointer and copies nothing, so argv_ must stay as it is until the
    // session gets other arguments.
    if (qsession != nullptr)
        qsession->SetArgs(argc, argc != 0 ? argv_.data() : nullptr);
}

bool ScanSource::AtEnd() const {
    // A file ends only when a fill finds no further line to deliver, a text as soon as its last
    // byte is read. After two GetChar calls the text "ab" is at its end; a file with the same
    // content needs a third call.
    if (type_ == SC_FILE)
        return at_end_;
    return pos_ >= buffer_.size();
}

int ScanSource::GetChar() {
    // A text has bytes in buffer_ before any fill, so filled_ is what sends its first read through
    // FillText and its echo.
    if (!filled_ || pos_ >= buffer_.size()) {
        if (!Fill())
            return 0;
    }
    // The cast keeps high bytes positive: 0xE9 comes back as 233, not as a negative number.
    return static_cast<unsigned char>(buffer_[pos_++]);
}

bool ScanSource::Fill() {
    if (stream_ != nullptr) {
        if (type_ != SC_FILE)
            panic("type == SC_FILE", __FILE__, __LINE__);
        return FillFile();
    }
    if (type_ == SC_FILE)
        panic("type != SC_FILE", __FILE__, __LINE__);
    return FillText();
}

// A text is delivered whole by its one fill; it ends once its last byte was read.
bool ScanSource::FillText() {
    if (filled_)
        return false;
    filled_ = true;
    pos_ = 0;
    if (type_ == SC_STRING && echo_level > 1)
        std::fprintf(stderr, "%s\n", buffer_.c_str());
    return !buffer_.empty();
}

// One whole line, however long, with its newline when it has one.
bool ScanSource::ReadLine() {
    buffer_.clear();
    int c;
    while ((c = std::getc(stream_)) != EOF) {
        buffer_.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    // Empty means that getc gave EOF at once, at the end of the file or on a read error. A blank
    // line still holds its newline and so counts as a line.
    return !buffer_.empty();
}

bool ScanSource::FillFile() {
    filled_ = true;
    for (;;) {
        if (!ReadLine()) {
            at_end_ = true;
            pos_ = 0;
            return false;
        }
        bool complete = buffer_.back() == '\n';
        if (complete)
            ++line_;
        // Left alone when a later read finds the end, so CurrentLine goes on naming the last line:
        // "a\nb" ends with line_ 1 and partial_ true, which gives 2.
        partial_ = !complete;
        if (echo_level == 1) {
            std::fputs(buffer_.c_str(), stderr);
        } else if (echo_level > 1) {
            std::fprintf(stderr, "%d: %s", line_, buffer_.c_str());
        }
        // Ends the echo of an unterminated last line, so that later output on stderr starts on its
        // own line.
        if (echo_level > 0 && !complete)
            std::fputc('\n', stderr);
        std::size_t start = 0;
        while (start < buffer_.size() && std::isspace(static_cast<unsigned char>(buffer_[start])))
            ++start;
        // Blank lines and lines whose first visible character is '#' are counted and echoed but
        // not delivered. "  # x" is skipped, while "  a # b" is delivered from the 'a' on, its '#'
        // included.
        if (start < buffer_.size() && buffer_[start] != '#') {
            pos_ = start;
            return true;
        }
    }
}

ScanSource* scan_top() {
    return g_top.get();
}

void scan_pop() {
    if (g_top == nullptr)
        return;
    std::unique_ptr<ScanSource> old = std::move(g_top);
    // The rest of the chain is taken out before old is released, since the destructor frees
    // everything still linked below it.
    g_top = std::move(old->next_);
    old.reset();
    if (qsession == nullptr)
        return;
    for (ScanSource* src = g_top.get(); src != nullptr; src = src->next_.get()) {
        if (!src->args_.empty()) {
            qsession->SetArgs(src->ArgCount(), src->argv_.data());
            return;
        }
    }
    qsession->SetArgs(0, nullptr);
}

void scan_pop_all() {
    while (g_top != nullptr)
        scan_pop();
}

bool scan_reads_file(dev_t device, ino_t inode) {
    for (const ScanSource* src = g_top.get(); src != nullptr; src = src->next_.get()) {
        struct stat st {};
        // The open stream is asked rather than path_, so a script renamed since its push is still
        // recognised.
        if (src->type_ == SC_FILE && src->stream_ != nullptr && fstat(fileno(src->stream_), &st) == 0 &&
            st.st_dev == device && st.st_ino == inode)
            return true;
    }
    return false;
}

bool find_script(std::string& result, const char* name) {
    std::string given = name != nullptr ? name : "";
    if (try_both(result, "", given))
        return true;
    // An empty name is fine here: given[0] of an empty std::string is the terminating NUL. The
    // last test takes a drive letter such as "C:" as absolute.
    bool absolute =
        given[0] == '/' || given[0] == '\\' ||
        (std::isalpha(static_cast<unsigned char>(given[0])) && given.size() > 1 && given[1] == ':');
    const char* search = std::getenv("VREX_PATH");
    if (absolute || search == nullptr)
        return false;
    std::string path = search;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = path.find(':', start);
        std::string element =
            path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // With "a::b" the search stops after "a", and "b" is not tried.
        if (element.empty())
            return false;
        char last = element.back();
        if (last != '/' && last != '\\')
            element += '/';
        if (try_both(result, element, given))
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

} // namespace rpt
