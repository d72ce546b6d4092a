// The termination signals and the core-file switch, each in a child process
// of its own: the child installs the handlers and plays the main thread
// (a loop that takes the signal up, or one stuck as inside the database
// client); the parent signals it and reads how it ended.
#include "platform/rtl/Process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/EsperaFilho.h"

namespace {

using Clock = std::chrono::steady_clock;

int gReport = -1;  // the child's end of the pipe to the parent

void Report(const char* what) {
    const std::string line = std::string(what) + "\n";
    [[maybe_unused]] const ssize_t n = write(gReport, line.data(), line.size());
}

void Cancel() noexcept { Report("cancelado"); }

void ForeignHandler(int) { Report("alheio"); }

// The main thread's loop: waits for the pipe, takes the signal up, reports
// its number, ends by it.
[[noreturn]] void LoopThatTakesItUp() {
    pollfd p{rtl::TerminationSignalFd(), POLLIN, 0};
    for (;;) {
        if (poll(&p, 1, -1) > 0) {
            const int sig = rtl::TakeTerminationSignal();
            if (sig) {
                Report(("tomado " + std::to_string(sig)).c_str());
                rtl::RaiseDefaultAction(sig);
            }
        }
    }
}

// A main thread that never comes back to its loop.
[[noreturn]] void StuckLoop() {
    for (;;) pause();
}

struct Child {
    pid_t pid = -1;
    int report = -1;  // the parent's end
};

// Runs body in a child whose handlers are installed; returns once the
// child has said it is ready.
Child Start(const std::function<void()>& beforeInstall, const std::function<void()>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        gReport = fds[1];
        if (beforeInstall) beforeInstall();
        if (!rtl::InstallTerminationSignals()) _exit(90);
        rtl::SetTerminationCanceller(&Cancel);
        body();
        _exit(91);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

struct End {
    bool signalled = false;
    int sig = 0;
    int exitCode = -1;
    Clock::duration took{};
    std::string report;
};

End Signal(Child c, int sig) {
    End e;
    const auto t0 = Clock::now();
    kill(c.pid, sig);
    const int status = testsupport::EsperaFilho(c.pid, std::chrono::seconds(10), std::chrono::milliseconds(2));
    e.took = Clock::now() - t0;
    e.signalled = WIFSIGNALED(status);
    e.sig = e.signalled ? WTERMSIG(status) : 0;
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buf[256];
    ssize_t n;
    while ((n = read(c.report, buf, sizeof buf)) > 0) e.report.append(buf, static_cast<size_t>(n));
    close(c.report);
    return e;
}

// The child's handlers are in place once it is in its loop; a signal sent
// before that would meet the default action, which ends it the same way and
// would hide a missing handler. The child says so first.
std::function<void()> ReadyThen(void (*loop)()) {
    return [loop] {
        Report("pronto");
        loop();
    };
}

void WaitReady(const Child& c) {
    std::string got;
    char ch;
    while (got.find("pronto\n") == std::string::npos && read(c.report, &ch, 1) == 1) got += ch;
}

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A child whose main thread runs loop, signalled once it is ready: it ends
// by that very signal within a second.
End EndsBySignal(int sig, void (*loop)()) {
    Child c = Start(nullptr, ReadyThen(loop));
    WaitReady(c);
    const End e = Signal(c, sig);
    EXPECT_TRUE(e.signalled) << "exit code " << e.exitCode;
    EXPECT_EQ(e.sig, sig);
    EXPECT_LT(e.took, std::chrono::seconds(1));
    return e;
}

TEST(SinaisDeTermino, OLacoOAtendeEOProcessoTerminaPeloMesmoSinal) {
    for (int sig : kSignals) {
        SCOPED_TRACE(strsignal(sig));
        const End e = EndsBySignal(sig, &LoopThatTakesItUp);
        EXPECT_NE(e.report.find("tomado " + std::to_string(sig) + "\n"), std::string::npos) << e.report;
        EXPECT_EQ(e.report.find("cancelado"), std::string::npos) << "nothing to cancel: the loop took it up";
    }
}

TEST(SinaisDeTermino, LinhaPrincipalPresaECanceladaETerminadaEmUmSegundo) {
    for (int sig : kSignals) {
        SCOPED_TRACE(strsignal(sig));
        const End e = EndsBySignal(sig, &StuckLoop);
        EXPECT_NE(e.report.find("cancelado"), std::string::npos) << e.report;
    }
}

TEST(SinaisDeTermino, TratadorInstaladoDepoisETrocadoPeloReclaim) {
    // As the database client does on its first attach.
    Child c = Start(nullptr, [] {
        struct sigaction a {};
        a.sa_handler = ForeignHandler;
        sigemptyset(&a.sa_mask);
        for (int s : kSignals) sigaction(s, &a, nullptr);
        rtl::ReclaimTerminationSignals();
        Report("pronto");
        LoopThatTakesItUp();
    });
    WaitReady(c);
    const End e = Signal(c, SIGINT);
    EXPECT_EQ(e.sig, SIGINT);
    EXPECT_EQ(e.report.find("alheio"), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("tomado " + std::to_string(SIGINT) + "\n"), std::string::npos) << e.report;
}

// What the database client does on its first attach: its own handler over
// the signal.
void ClientTakesSighup() {
    struct sigaction a {};
    a.sa_handler = ForeignHandler;
    sigemptyset(&a.sa_mask);
    sigaction(SIGHUP, &a, nullptr);
}

TEST(SinaisDeTermino, SinalIgnoradoNaPartidaContinuaIgnorado) {
    // nohup, or a script's background job: the caller asked for it. Even
    // after the client has put its own handler there, after the program's
    // install or (an attach started ahead) before it.
    struct Caso {
        const char* quando;
        void (*antes)();   // before the install
        void (*depois)();  // after it
    };
    const Caso casos[] = {
        {"client after the install", [] { signal(SIGHUP, SIG_IGN); }, ClientTakesSighup},
        {"client before the install",
         [] {
             signal(SIGHUP, SIG_IGN);
             rtl::NoteIgnoredTerminationSignals();
             ClientTakesSighup();
         },
         [] {}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.quando);
        const auto depois = k.depois;
        Child c = Start(k.antes, [depois] {
            depois();
            rtl::ReclaimTerminationSignals();
            Report("pronto");
            LoopThatTakesItUp();
        });
        WaitReady(c);
        kill(c.pid, SIGHUP);
        const End e = Signal(c, SIGTERM);
        EXPECT_EQ(e.sig, SIGTERM);
        EXPECT_EQ(e.report.find("alheio"), std::string::npos) << e.report;
        EXPECT_EQ(e.report.find("tomado " + std::to_string(SIGHUP) + "\n"), std::string::npos) << e.report;
        EXPECT_NE(e.report.find("tomado " + std::to_string(SIGTERM) + "\n"), std::string::npos) << e.report;
    }
}

TEST(SinaisDeTermino, ReclaimAntesDoInstallNaoMexeNosSinais) {
    // This test process never installs them: a library's call must not.
    ASSERT_FALSE(rtl::TerminationSignalsInstalled());
    struct sigaction before {}, after {};
    sigaction(SIGTERM, nullptr, &before);
    rtl::ReclaimTerminationSignals();
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

TEST(ArquivosCore, NaoDumpableSalvoPedidoDoDesenvolvedor) {
    struct Case {
        const char* env;  // TERMINAIS_DUMPABLE, or null for unset
        int dumpable;     // PR_GET_DUMPABLE afterwards
    } cases[] = {{nullptr, 0}, {"1", 1}, {"0", 0}, {"", 0}, {"yes", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.env ? k.env : "(unset)");
        const pid_t pid = fork();
        if (pid == 0) {
            if (k.env) setenv("TERMINAIS_DUMPABLE", k.env, 1);
            else unsetenv("TERMINAIS_DUMPABLE");
            rtl::KeepMemoryOutOfCoreFiles();
            _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), k.dumpable);
    }
}

}  // namespace
