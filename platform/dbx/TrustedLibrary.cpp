#include "platform/dbx/TrustedLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"

namespace dbx::fb {

namespace {

// ssh's rule for its configuration: the user's or root's, and neither its
// group nor others may write it. Empty when it holds, else why not.
std::string WhyUnsafe(const struct stat& st, const std::string& name, bool stickyFolder = false) {
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(stickyFolder && (st.st_mode & S_ISVTX))) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return name + " may be written by users other than its owner (mode " + mode + ")";
    }
    return {};
}

// The loader's folders for the program, in its order, split where the
// system's own folders begin (the loader's cache is read between the two).
void SearchFolders(std::vector<std::string>& before, std::vector<std::string>& system) {
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self) return;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[size.dls_size]);
    auto* info = reinterpret_cast<Dl_serinfo*>(buf.get());
    *info = size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0) return;
    std::vector<std::string> all;
    for (unsigned i = 0; i < info->dls_cnt; ++i) all.emplace_back(info->dls_serpath[i].dls_name);
    // The system's folders come last: /lib, /usr/lib and their
    // architecture's folders (/lib/x86_64-linux-gnu, /usr/lib64).
    auto isSystem = [](const std::string& d) {
        for (const char* root : {"/lib", "/usr/lib"}) {
            const std::string r = root;
            if (d == r || d == r + "64") return true;
            if (d.compare(0, r.size() + 1, r + "/") == 0 && d.find('/', r.size() + 1) == std::string::npos)
                return true;
        }
        return false;
    };
    size_t split = all.size();
    while (split > 0 && isSystem(all[split - 1])) --split;
    before.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(split));
    system.assign(all.begin() + static_cast<std::ptrdiff_t>(split), all.end());
}

// The loader's cache (the format of glibc 2.32 and later): the path it
// holds for name, or empty.
std::string FromLoaderCache(const std::string& name) {
    std::ifstream in("/etc/ld.so.cache", std::ios::binary);
    if (!in) return {};
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char kMagic[] = "glibc-ld.so.cache1.1";
    constexpr size_t kHeader = 48, kEntry = 24;
    if (data.size() < kHeader || data.compare(0, sizeof kMagic - 1, kMagic) != 0) return {};
    auto u32 = [&](size_t at) {
        std::uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    auto u64 = [&](size_t at) {
        std::uint64_t v;
        std::memcpy(&v, data.data() + at, 8);
        return v;
    };
    const std::uint32_t count = u32(20);
    if (count > (data.size() - kHeader) / kEntry) return {};
    auto text = [&](std::uint32_t at) -> std::string {
        if (at >= data.size()) return {};
        const size_t end = data.find('\0', at);
        return end == std::string::npos ? std::string() : data.substr(at, end - at);
    };
    // Entries of this system's kind: ELF libc6 and, on x86-64, 64-bit.
    constexpr std::uint32_t kTypeMask = 0x00FF, kElfLibc6 = 0x0003, kRequiredMask = 0xFF00;
#if defined(__x86_64__)
    constexpr std::uint32_t kRequired = 0x0300;
#elif defined(__aarch64__)
    constexpr std::uint32_t kRequired = 0x0a00;
#else
    constexpr std::uint32_t kRequired = 0;
#endif
    for (std::uint32_t i = 0; i < count; ++i) {
        const size_t e = kHeader + static_cast<size_t>(i) * kEntry;
        const std::uint32_t flags = u32(e);
        if ((flags & kTypeMask) != kElfLibc6 || (flags & kRequiredMask) != kRequired) continue;
        // Entries for the processor's optional folders (glibc-hwcaps) are
        // left out: the plain entry is the one every processor takes.
        if (u64(e + 16) != 0) continue;
        if (text(u32(e + 4)) == name) return text(u32(e + 8));
    }
    return {};
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string FindAsLoader(const std::string& name) {
    std::vector<std::string> before, system;
    SearchFolders(before, system);
    for (const std::string& d : before)
        if (IsFile(d + "/" + name)) return d + "/" + name;
    if (std::string cached = FromLoaderCache(name); !cached.empty() && IsFile(cached)) return cached;
    for (const std::string& d : system)
        if (IsFile(d + "/" + name)) return d + "/" + name;
    return {};
}

TrustedLibrary::TrustedLibrary(const std::string& vendorLib, const std::string& namedBy) {
    const std::string refused = "Not loading the client library '" + vendorLib + "' named in " + namedBy + ": ";
    auto refuse = [&](const std::string& why) { throw rtl::EDatabaseError(refused + why); };
    struct stat st {};
    if (::stat(namedBy.c_str(), &st) != 0) refuse(namedBy + " cannot be checked: " + win::SysErrorMessage(errno));
    if (std::string why = WhyUnsafe(st, namedBy); !why.empty()) refuse(why);

    // $ORIGIN, $LIB and $PLATFORM would name a folder the check never saw.
    if (vendorLib.find('$') != std::string::npos) refuse("the name holds a '$', which the loader would expand");
    std::string path = vendorLib;
    if (vendorLib.find('/') == std::string::npos) {
        path = FindAsLoader(vendorLib);
        if (path.empty()) refuse("none of the loader's folders holds a library of that name");
    }
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        if (errno == ENOENT) refuse("the library " + path + " does not exist");
        refuse("the library " + path + " cannot be checked: " + win::SysErrorMessage(errno));
    }
    realPath_ = real;

    // Every folder from the root down: whoever may write one could put
    // another file in the library's place.
    for (size_t slash = 0; slash != std::string::npos; slash = realPath_.find('/', slash + 1)) {
        const std::string folder = slash == 0 ? "/" : realPath_.substr(0, slash);
        if (::lstat(folder.c_str(), &st) != 0)
            refuse("the folder " + folder + " cannot be checked: " + win::SysErrorMessage(errno));
        if (std::string why = WhyUnsafe(st, "the folder " + folder, true); !why.empty()) refuse(why);
    }
    // Opening a FIFO or a device would hang or read without end.
    auto gone = [&](const std::string& what) {
        if (errno == ENOENT) refuse("the library " + realPath_ + " does not exist");
        refuse("the library cannot be " + what + ": " + win::SysErrorMessage(errno));
    };
    if (::lstat(realPath_.c_str(), &st) != 0) gone("checked");
    if (!S_ISREG(st.st_mode)) refuse("the library is not a regular file");
    fd_ = ::open(realPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) gone("opened");
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
        ::close(fd_);
        fd_ = -1;
        refuse("the library changed while it was checked");
    }
    if (std::string why = WhyUnsafe(opened, "the library"); !why.empty()) {
        ::close(fd_);
        fd_ = -1;
        refuse(why);
    }
    loadName_ = "/proc/self/fd/" + std::to_string(fd_);
}

TrustedLibrary::~TrustedLibrary() {
    if (fd_ >= 0 && !kept_) ::close(fd_);
}

}  // namespace dbx::fb
