#include "tests/support/Proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

namespace {

constexpr unsigned char kOpCommit = 30;   // op_commit of the wire protocol

bool EscreveTudo(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The last packet of what the client sent is a commit: op_commit and the
// transaction's handle, each a 32-bit big-endian word (XDR). Deferred
// packets may come before it in the same write.
bool TerminaEmCommit(const std::vector<char>& b) {
    if (b.size() < 8 || b.size() % 4 != 0) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + b.size() - 8;
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == kOpCommit;
}

}  // namespace

Proxy::Proxy(int destino) : destino_(destino) {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta_ < 0) throw std::runtime_error("proxy: socket");
    const int um = 1;
    setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(escuta_, 16) != 0 ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        throw std::runtime_error(std::string("proxy: ") + std::strerror(errno));
    porta_ = ntohs(a.sin_port);
    if (pipe2(acorda_, O_CLOEXEC) != 0) throw std::runtime_error("proxy: pipe");
    thread_ = std::thread([this] { Laco(); });
}

Proxy::~Proxy() {
    fim_ = true;
    if (write(acorda_[1], "x", 1) < 0) {
    }
    thread_.join();
    close(escuta_);
    close(acorda_[0]);
    close(acorda_[1]);
}

void Proxy::Arma(Perda perda, std::function<bool()> pronto) {
    std::lock_guard<std::mutex> l(mutex_);
    perda_ = perda;
    pronto_ = std::move(pronto);
    armado_ = true;
    disparou_ = false;
}

void Proxy::Laco() {
    struct Par {
        int cliente, servidor;
        bool perdeResposta = false;   // the commit went on; what comes back is dropped
        std::chrono::steady_clock::time_point desde;
    };
    std::vector<Par> pares;
    const auto fecha = [](Par& p) {
        close(p.cliente);
        close(p.servidor);
        p.cliente = p.servidor = -1;
    };
    while (!fim_) {
        std::vector<pollfd> fds = {{acorda_[0], POLLIN, 0}, {escuta_, POLLIN, 0}};
        for (const Par& p : pares) {
            fds.push_back({p.cliente, POLLIN, 0});
            fds.push_back({p.servidor, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            const int c = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0 && recusa_) {
                close(c);
            } else if (c >= 0) {
                const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(static_cast<uint16_t>(destino_));
                if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    close(c);
                    if (s >= 0) close(s);
                } else {
                    const int um = 1;
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
                    pares.push_back({c, s, false, {}});
                }
            }
        }
        char buf[65536];
        for (std::size_t i = 0; i < pares.size(); ++i) {
            Par& p = pares[i];
            const short rc = fds[2 + 2 * i].revents, rs = fds[3 + 2 * i].revents;
            if (p.perdeResposta) {
                // The answer is read and dropped; then the link goes.
                if (rs & (POLLIN | POLLHUP | POLLERR)) {
                    if (recv(p.servidor, buf, sizeof buf, 0) >= 0) fecha(p);
                } else if (std::chrono::steady_clock::now() - p.desde > std::chrono::seconds(10)) {
                    fecha(p);
                }
                continue;
            }
            if (rc & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(p.cliente, buf, sizeof buf, 0);
                if (n <= 0) {
                    fecha(p);
                    continue;
                }
                std::vector<char> dados(buf, buf + n);
                bool perde = false;
                Perda perda = Perda::Resposta;
                {
                    std::lock_guard<std::mutex> l(mutex_);
                    if (armado_ && TerminaEmCommit(dados) && (!pronto_ || pronto_())) {
                        perde = true;
                        perda = perda_;
                        armado_ = false;
                    }
                }
                if (perde) {
                    disparou_ = true;
                    if (perda == Perda::Commit) {
                        fecha(p);
                        continue;
                    }
                    EscreveTudo(p.servidor, dados.data(), dados.size());
                    p.perdeResposta = true;
                    p.desde = std::chrono::steady_clock::now();
                    continue;
                }
                if (!EscreveTudo(p.servidor, dados.data(), dados.size())) {
                    fecha(p);
                    continue;
                }
            }
            if (p.cliente >= 0 && (rs & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(p.servidor, buf, sizeof buf, 0);
                if (n <= 0 || !EscreveTudo(p.cliente, buf, static_cast<std::size_t>(n))) fecha(p);
            }
        }
        std::erase_if(pares, [](const Par& p) { return p.cliente < 0; });
    }
    for (Par& p : pares)
        if (p.cliente >= 0) fecha(p);
}

}  // namespace testsupport
