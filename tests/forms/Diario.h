#pragma once
// What the journal's tests share: a file read whole, bytes as hex for a
// comparison, and an entry run with isql-fb as the README gives it (the
// database file, the connection's character set WIN1252).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

extern char** environ;

namespace testsupport {

inline std::string Hex(std::string_view b) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 0xF];
    }
    return s;
}

inline std::string LeArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// isql-fb on `banco` running `roteiro`, its output in `saida`; its exit status.
inline int Isql(const std::string& roteiro, const std::string& banco, const std::string& saida) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    const char* argv[] = {"/usr/bin/isql-fb", "-q", "-ch", "WIN1252", "-user", "SYSDBA", "-i", roteiro.c_str(),
                          banco.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &acoes, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (rc != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace testsupport
