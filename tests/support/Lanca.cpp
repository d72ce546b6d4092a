// terminais-lanca <report> <program> [args...]: starts the program with
// SIGTERM, SIGINT and SIGHUP at their default action, as a terminal's
// foreground job has them (a script's background job would have SIGINT
// ignored), writes its process id to <report>.pid, waits for it and writes
// to <report> how it ended: "sinal <n> <ns>" when a signal ended it, "saida <code> <ns>"
// when it exited, ns being the wall-clock time of the end in nanoseconds
// (date +%s%N). For the end-to-end tests, which must tell a process killed
// by a signal from one that exited with 128 + n.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: terminais-lanca <report> <program> [args...]\n");
        return 2;
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def, none;
    sigemptyset(&def);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&def, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[2], nullptr, &attr, argv + 2, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "terminais-lanca: cannot start %s\n", argv[2]);
        return 2;
    }
    {
        // Whole or not at all: the reader polls for the file.
        const std::string name = std::string(argv[1]) + ".pid", part = name + ".part";
        FILE* f = std::fopen(part.c_str(), "w");
        if (!f) return 2;
        std::fprintf(f, "%d\n", static_cast<int>(pid));
        std::fclose(f);
        std::rename(part.c_str(), name.c_str());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) != pid) {
    }
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    const long long ns = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    const std::string part = std::string(argv[1]) + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return 2;
    if (WIFSIGNALED(status)) std::fprintf(f, "sinal %d %lld\n", WTERMSIG(status), ns);
    else std::fprintf(f, "saida %d %lld\n", WEXITSTATUS(status), ns);
    std::fclose(f);
    std::rename(part.c_str(), argv[1]);
    return 0;
}
