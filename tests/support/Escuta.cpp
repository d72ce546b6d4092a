// terminais-escuta: a TCP listener on a free port of 127.0.0.1 for the
// end-to-end tests. Prints the port on its first line, then one line
// "conexao" per connection it accepts. It never answers and keeps every
// connection open: to a Firebird client it is a server that does not
// answer. Ends on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        std::perror("socket");
        return 1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("bind/listen");
        return 1;
    }
    std::printf("%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    std::vector<int> abertas;
    for (;;) {
        const int c = accept(s, nullptr, nullptr);
        if (c < 0) continue;
        abertas.push_back(c);
        std::printf("conexao\n");
        std::fflush(stdout);
    }
}
