#include "platform/rtl/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace rtl {

namespace {
AnsiString& Override() {
    static AnsiString path;
    return path;
}
}  // namespace

AnsiString ExeFileName() {
    if (!Override().empty()) return Override();
    static const AnsiString self = [] {
        char buf[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
        return n > 0 ? AnsiString(buf, static_cast<size_t>(n)) : AnsiString();
    }();
    return self;
}

void SetExeFileNameForTests(const AnsiString& path) { Override() = path; }

static size_t LastSeparator(const AnsiString& path) { return path.find_last_of("/\\"); }

AnsiString ExtractFilePath(const AnsiString& path) {
    size_t i = LastSeparator(path);
    return i == AnsiString::npos ? AnsiString() : path.substr(0, i + 1);
}

AnsiString ExtractFileName(const AnsiString& path) {
    size_t i = LastSeparator(path);
    return i == AnsiString::npos ? path : path.substr(i + 1);
}

bool FileExists(const AnsiString& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace rtl
