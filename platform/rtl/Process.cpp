#include "platform/rtl/Process.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace rtl {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The main thread takes a signal up from its event loop within
// milliseconds; not within this time means it is stuck.
constexpr auto kGrace = std::chrono::milliseconds(200);
// Leaves the kernel and a loaded machine time to tear the process down
// within the second.
constexpr auto kDeadline = std::chrono::milliseconds(750);

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

std::atomic<bool> gInstalled{false};
std::atomic<int> gSignal{0};
std::atomic<bool> gTaken{false};
std::atomic<void (*)() noexcept> gCanceller{nullptr};
int gPipe[2] = {-1, -1};
sem_t gWake;
// What each of kSignals is set to: the handler, or SIG_IGN for a signal
// that was ignored when the process started (nohup, a script's background
// job), which stays ignored.
struct sigaction gOurs[sizeof kSignals / sizeof kSignals[0]];

// Which of kSignals were ignored when first noted.
std::once_flag gNoted;
bool gIgnored[std::size(kSignals)] = {};

void OnSignal(int sig) {
    // The first signal ends the program; later ones find it ending already.
    int none = 0;
    if (!gSignal.compare_exchange_strong(none, sig)) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gPipe[1], &byte, 1);
    sem_post(&gWake);
    errno = saved;
}

void Watchdog() {
    while (sem_wait(&gWake) != 0) {
    }
    const auto start = std::chrono::steady_clock::now();
    while (!gTaken.load() && std::chrono::steady_clock::now() - start < kGrace)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!gTaken.load()) {
        // On a thread of its own: should cancelling block inside the client,
        // the deadline still comes.
        if (auto cancel = gCanceller.load()) {
            try {
                std::thread(cancel).detach();
            } catch (...) {
            }
        }
    }
    std::this_thread::sleep_until(start + kDeadline);
    RaiseDefaultAction(gSignal.load());
}

}  // namespace

void NoteIgnoredTerminationSignals() noexcept {
    std::call_once(gNoted, [] {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction now {};
            if (sigaction(kSignals[i], nullptr, &now) != 0) continue;
            gIgnored[i] = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
        }
    });
}

bool InstallTerminationSignals() noexcept {
    if (gInstalled.load()) return true;
    NoteIgnoredTerminationSignals();
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    if (sem_init(&gWake, 0, 0) != 0) {
        close(gPipe[0]);
        close(gPipe[1]);
        gPipe[0] = gPipe[1] = -1;
        return false;
    }
    // The watchdog starts with the three signals blocked, so the handler runs
    // on the other threads.
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kSignals) sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    bool started = true;
    try {
        std::thread(Watchdog).detach();
    } catch (...) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!started) {
        sem_destroy(&gWake);
        close(gPipe[0]);
        close(gPipe[1]);
        gPipe[0] = gPipe[1] = -1;
        return false;
    }
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction& ours = gOurs[i];
        std::memset(&ours, 0, sizeof ours);
        sigemptyset(&ours.sa_mask);
        if (gIgnored[i]) {
            ours.sa_handler = SIG_IGN;
        } else {
            ours.sa_handler = OnSignal;
            ours.sa_mask = block;
            ours.sa_flags = SA_RESTART;
        }
        sigaction(kSignals[i], &ours, nullptr);
    }
    gInstalled.store(true);
    return true;
}

bool TerminationSignalsInstalled() noexcept { return gInstalled.load(); }

int TerminationSignalFd() noexcept { return gPipe[0]; }

int TakeTerminationSignal() noexcept {
    if (gPipe[0] < 0) return 0;
    char buf[16];
    while (read(gPipe[0], buf, sizeof buf) > 0) {
    }
    const int sig = gSignal.load();
    if (sig) gTaken.store(true);
    return sig;
}

bool TerminationSignalCame() noexcept { return gSignal.load() != 0; }

void ReclaimTerminationSignals() noexcept {
    if (!gInstalled.load()) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction now {};
        if (sigaction(kSignals[i], nullptr, &now) != 0) continue;
        const bool same = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == gOurs[i].sa_handler;
        if (!same) sigaction(kSignals[i], &gOurs[i], nullptr);
    }
}

void RaiseDefaultAction(int sig) noexcept {
    if (sig <= 0) sig = SIGTERM;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Not reached: the default action of the three signals ends the process.
    _exit(128 + sig);
}

void SetTerminationCanceller(void (*cancel)() noexcept) noexcept { gCanceller.store(cancel); }

bool KeepMemoryOutOfCoreFiles() noexcept {
    if (const char* e = std::getenv("TERMINAIS_DUMPABLE"); e && std::strcmp(e, "1") == 0) return false;
#ifdef __linux__
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    return false;
#endif
}

}  // namespace rtl
