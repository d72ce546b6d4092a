#pragma once
// A TCP proxy on loopback between the program and the suite's Firebird
// server, for the faults a network makes: it forwards both ways until it
// is armed; then the client's next packet that ends in a commit (the wire
// protocol's op_commit, readable with WireCrypt disabled on the server) is
// either forwarded with its answer withheld, or withheld itself, and both
// sides of that connection are closed (Firebird's client would wait for a
// withheld answer without end). New connections go on being forwarded,
// unless the proxy is told to refuse them.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/rtl/NonCopyable.h"

namespace testsupport {

class Proxy : private rtl::NonCopyable {
public:
    // Listens on 127.0.0.1 on a free port of its own, towards destino.
    explicit Proxy(int destino);
    ~Proxy();
    int Porta() const { return porta_; }

    enum class Perda {
        Resposta,   // the commit reaches the server, its answer is lost
        Commit,     // the commit never reaches the server
    };
    // From now on, the first commit for which pronto() is true is lost as
    // said; pronto runs on the proxy's thread.
    void Arma(Perda perda, std::function<bool()> pronto = {});
    // Whether the loss armed last has happened.
    bool Disparou() const { return disparou_; }
    // New connections closed at once (the server out of reach), or forwarded.
    void Recusa(bool recusa) { recusa_ = recusa; }

private:
    void Laco();
    int destino_, porta_ = 0, escuta_ = -1, acorda_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    bool armado_ = false;
    Perda perda_ = Perda::Resposta;
    std::function<bool()> pronto_;
    std::atomic<bool> disparou_{false}, recusa_{false}, fim_{false};
};

}  // namespace testsupport
