#pragma once
// Opening a file the way the Windows services here read them: regular files
// only. A FIFO, a device, a socket or a directory (or a link to one, such as
// a link to /dev/zero) is no file to read and counts as missing, at once:
// opening never blocks and reading never runs on without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace win {

// A read-only descriptor of the regular file at path (links followed), or
// -1. The owner closes it.
inline int OpenRegularFile(const std::string& path) {
    struct stat st {};
    // Looked at before opening, so that no device is ever opened; checked
    // again on the descriptor, so that a file swapped in between is caught.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closes the descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace win
