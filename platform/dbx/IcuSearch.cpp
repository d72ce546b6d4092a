// The engine finds the ICU libraries by trying the names of every version it
// knows of ("libicuuc.so.5.2", "libicuuc.so.4.19", "libicuuc.so.4_19", ...)
// until one loads: some 470 names before Debian's. Each name the loader does
// not have is a look in its cache and in some forty folders, under the
// loader's lock: 10 to 25 ms of the first attach, during which the window's
// own plugin loads wait on that lock. This process's dlopen answers an ICU
// name that none of the loader's folders holds at once, with the loader's
// own failure for it from one look in one folder; every other name, an ICU
// one that is there included, goes to the loader unchanged.
#include "platform/dbx/IcuSearch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <glob.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Dlopen = void* (*)(const char*, int);

std::atomic<unsigned long> answered{0};

constexpr std::string_view kPrefix = "libicu";

// The folders the loader looks in for a bare name: LD_LIBRARY_PATH's, those
// its cache is made from (ld.so.conf and its includes), and its defaults.
std::vector<std::string> LoaderFolders() {
    std::vector<std::string> dirs;
    auto add = [&](std::string_view d) {
        while (!d.empty() && (d.back() == ' ' || d.back() == '\t' || d.back() == '\r')) d.remove_suffix(1);
        if (!d.empty() && d.front() == '/') dirs.emplace_back(d);
    };
    if (const char* p = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view s(p);
        for (std::size_t at; (at = s.find_first_of(":;")) != s.npos; s.remove_prefix(at + 1)) add(s.substr(0, at));
        add(s);
    }
    auto readConf = [&](const std::string& file, auto& self, int depth) -> void {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            std::string_view l(line);
            l = l.substr(0, l.find('#'));
            const std::size_t start = l.find_first_not_of(" \t");
            if (start == l.npos) continue;
            l.remove_prefix(start);
            if (l.rfind("include", 0) == 0 && depth < 4) {
                std::string pattern(l.substr(7));
                pattern.erase(0, pattern.find_first_not_of(" \t"));
                if (!pattern.empty() && pattern.front() != '/') pattern = "/etc/" + pattern;
                glob_t g{};
                if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
                    for (std::size_t i = 0; i < g.gl_pathc; ++i) self(g.gl_pathv[i], self, depth + 1);
                globfree(&g);
            } else {
                add(l);
            }
        }
    };
    readConf("/etc/ld.so.conf", readConf, 0);
    for (const char* d : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) add(d);
    return dirs;
}

struct IcuFiles {
    std::vector<std::string> names;   // sorted: every libicu* file in the folders
    std::string folder;               // one folder that is there
};

const IcuFiles& Files() {
    static const IcuFiles files = [] {
        IcuFiles f;
        for (const std::string& d : LoaderFolders()) {
            DIR* dir = opendir(d.c_str());
            if (!dir) continue;
            if (f.folder.empty()) f.folder = d;
            while (const dirent* e = readdir(dir))
                if (std::string_view(e->d_name).rfind(kPrefix, 0) == 0) f.names.emplace_back(e->d_name);
            closedir(dir);
        }
        std::sort(f.names.begin(), f.names.end());
        return f;
    }();
    return files;
}

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static const Dlopen loader = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    if (!loader) return nullptr;
    if (file && std::string_view(file).rfind(kPrefix, 0) == 0 && !std::strchr(file, '/')) {
        const IcuFiles& f = Files();
        // With no ICU found at all, the loader's own search is left to tell.
        if (!f.names.empty() && !std::binary_search(f.names.begin(), f.names.end(), std::string_view(file))) {
            answered.fetch_add(1, std::memory_order_relaxed);
            return loader((f.folder + "/" + file).c_str(), mode);
        }
    }
    return loader(file, mode);
}

namespace dbx::fb {

unsigned long IcuSearchesAnswered() { return answered.load(std::memory_order_relaxed); }

}  // namespace dbx::fb
