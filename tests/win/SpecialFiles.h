#pragma once
// Things that are not regular files, for the readers that must take them as
// missing at once: a FIFO nobody writes to, a character device, a link to
// /dev/zero and a directory. Each read runs in a child process that is
// killed when it takes more than a few seconds or a gigabyte, so a reader
// that blocks or reads without end fails its test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace specialfiles {

struct Special {
    std::string what, path;
};

class Folder {
public:
    Folder() {
        char templ[] = "/tmp/terminais-special.XXXXXX";
        if (::mkdtemp(templ) == nullptr) std::abort();
        dir_ = templ;
        const std::string fifo = dir_ + "/fifo";
        if (::mkfifo(fifo.c_str(), 0600) != 0) std::abort();
        std::filesystem::create_symlink("/dev/zero", dir_ + "/zero");
        std::filesystem::create_directory(dir_ + "/folder");
        items_ = {{"FIFO", fifo}, {"character device", "/dev/null"}, {"link to /dev/zero", dir_ + "/zero"},
                  {"directory", dir_ + "/folder"}};
    }
    ~Folder() { std::filesystem::remove_all(dir_); }
    const std::vector<Special>& Items() const { return items_; }

private:
    std::string dir_;
    std::vector<Special> items_;
};

// Runs check in a child; true when it returned true within the limits.
inline bool AtOnce(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        const rlimit mem{1u << 30, 1u << 30};
        ::setrlimit(RLIMIT_AS, &mem);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace specialfiles
