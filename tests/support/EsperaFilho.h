#pragma once
// Waiting for a child process with a bound: the tests' helpers never hang
// on a child that does not end.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace testsupport {

// Waits for the child pid to end, looking every passo; past prazo it is
// killed (SIGKILL) and reaped. Gives its wait status; morto, when given,
// tells whether it had to be killed.
inline int EsperaFilho(pid_t pid, std::chrono::milliseconds prazo, std::chrono::milliseconds passo,
                       bool* morto = nullptr) {
    const auto limite = std::chrono::steady_clock::now() + prazo;
    int status = 0;
    if (morto) *morto = false;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            if (morto) *morto = true;
            break;
        }
        std::this_thread::sleep_for(passo);
    }
    return status;
}

}  // namespace testsupport
