// A library that does its work the moment it is loaded: its constructor
// appends a line to the file named by TERMINAIS_MARCA_MALIGNA. The tests of
// the client library's rule look for that line: a library slipped past the
// rule would leave it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

__attribute__((constructor)) static void Marca() {
    const char* file = std::getenv("TERMINAIS_MARCA_MALIGNA");
    if (!file || !*file) return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const char line[] = "the constructor ran\n";
    (void)!::write(fd, line, sizeof line - 1);
    ::close(fd);
}

extern "C" __attribute__((visibility("default"))) void* fb_get_master_interface() { return nullptr; }
