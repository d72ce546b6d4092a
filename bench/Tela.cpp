// Xvfb and openbox of the benchmark's own, and the time from a process's
// spawn until the window manager has mapped its window. The watcher listens
// on the root window before the spawn, so no window of the process can be
// created or mapped unseen: every new top-level window is watched from its
// creation, and the one of that process (_NET_WM_PID) with that title counts.
#include "bench/Tela.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#include "bench/Bench.h"

// The parent's own environment, which Ambiente copies for each child.
extern char** environ;

namespace bench {

namespace {

// A window destroyed between its notice and our question about it.
int IgnoraErros(Display*, XErrorEvent*) { return 0; }

// A copy of the environment with exactly one DISPLAY, the given one. QT_QPA_PLATFORM goes too: an
// inherited value such as offscreen would keep a Qt program from ever mapping an X window, and
// Mede would wait out its limit.
std::vector<std::string> Ambiente(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // rfind with position 0 is a prefix test, so WAYLAND_DISPLAY= stays.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    return env;
}

// args must hold at least the program, looked up in the PATH. The argv and envp arrays only borrow
// the strings' memory, so args and env have to outlive the call, as they do here. acoes stays the
// caller's to destroy, also when this throws.
pid_t Lanca(const std::vector<std::string>& args, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* acoes) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns the error number itself; errno is not what tells.
    const int erro = posix_spawnp(&pid, argv[0], acoes, nullptr, argv.data(), envp.data());
    if (erro != 0) throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(erro));
    return pid;
}

// Ends a child and reaps it: SIGTERM, then up to 50 waits of 20 ms, one second in all, then
// SIGKILL. The pid becomes -1, so a second call does nothing; without the first test, kill(-1)
// would signal every process we may signal.
void Encerra(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) { pid = -1; return; }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

struct Tela::Impl {
    Display* dpy = nullptr;
    Window raiz = 0;
    Atom pid = 0, nome = 0, utf8 = 0, protocolos = 0, fechar = 0, wmCheck = 0;

    // The property's single 32-bit item, or -1 when it is absent or of another format. Xlib hands
    // format 32 data over as an array of long, even where long has 64 bits, hence the cast.
    long Propriedade32(Window w, Atom a) {
        Atom tipo;
        int formato;
        unsigned long n, resta;
        unsigned char* dados = nullptr;
        long v = -1;
        if (XGetWindowProperty(dpy, w, a, 0, 1, False, AnyPropertyType, &tipo, &formato, &n, &resta, &dados) ==
                Success && dados && n == 1 && formato == 32)
            v = *reinterpret_cast<long*>(dados);
        if (dados) XFree(dados);
        return v;
    }
    // The UTF-8 title, or WM_NAME where that is missing or empty. The 256 counts 32-bit units, so
    // at most 1024 bytes are read.
    std::string Titulo(Window w) {
        Atom tipo;
        int formato;
        unsigned long n, resta;
        unsigned char* dados = nullptr;
        std::string t;
        if (XGetWindowProperty(dpy, w, nome, 0, 256, False, utf8, &tipo, &formato, &n, &resta, &dados) == Success &&
            dados && formato == 8)
            t.assign(reinterpret_cast<char*>(dados), n);
        if (dados) XFree(dados);
        if (t.empty()) {
            char* c = nullptr;
            if (XFetchName(dpy, w, &c) && c) t = c;
            if (c) XFree(c);
        }
        return t;
    }
};

Tela::Tela(const std::string& pasta) : impl_(new Impl) {
    // Xvfb writes its display number to its fd 3: the pipe's ends are kept
    // clear of it (close-on-exec, above 9), so only the dup reaches Xvfb.
    int par[2];
    if (pipe(par) != 0) throw std::runtime_error("pipe");
    const int tubo[2] = {fcntl(par[0], F_DUPFD_CLOEXEC, 10), fcntl(par[1], F_DUPFD_CLOEXEC, 10)};
    close(par[0]);
    close(par[1]);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], 3);
    const std::string log = pasta + "/xvfb.log";
    posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: fd 1 empties the log, and fd 2 then opens the
    // same file without emptying it again.
    posix_spawn_file_actions_addopen(&acoes, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    try {
        xvfb_ = Lanca({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                      Ambiente(":0"), &acoes);
    } catch (...) {
        posix_spawn_file_actions_destroy(&acoes);
        close(tubo[0]);
        close(tubo[1]);
        // The destructor does not run for a constructor that throws, so each failure path here
        // ends what was started and deletes impl_ itself.
        delete impl_;
        throw;
    }
    posix_spawn_file_actions_destroy(&acoes);
    // Our copy of the write end has to go before the reading: with it open, the death of Xvfb
    // would give no end of file, and the poll would sit out its 10 seconds.
    close(tubo[1]);
    std::string numero;
    char c;
    // Digits up to the newline: "99\n" makes the display ":99". The 10 seconds hold for each byte,
    // not for the whole number.
    pollfd p{tubo[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(tubo[0], &c, 1) == 1 && c != '\n') numero += c;
    close(tubo[0]);
    if (numero.empty()) {
        Encerra(xvfb_);
        delete impl_;
        throw std::runtime_error("Xvfb did not start (see " + log + ")");
    }
    nome_ = ":" + numero;
    Impl& d = *impl_;
    d.dpy = XOpenDisplay(nome_.c_str());
    if (!d.dpy) {
        Encerra(xvfb_);
        delete impl_;
        throw std::runtime_error("cannot open display " + nome_);
    }
    // Holds for the whole process. Xlib's default handler would exit on the first error, such as a
    // question about a window already gone.
    XSetErrorHandler(IgnoraErros);
    d.raiz = DefaultRootWindow(d.dpy);
    d.pid = XInternAtom(d.dpy, "_NET_WM_PID", False);
    d.nome = XInternAtom(d.dpy, "_NET_WM_NAME", False);
    d.utf8 = XInternAtom(d.dpy, "UTF8_STRING", False);
    d.protocolos = XInternAtom(d.dpy, "WM_PROTOCOLS", False);
    d.fechar = XInternAtom(d.dpy, "WM_DELETE_WINDOW", False);
    d.wmCheck = XInternAtom(d.dpy, "_NET_SUPPORTING_WM_CHECK", False);

    posix_spawn_file_actions_t acoesWm;
    posix_spawn_file_actions_init(&acoesWm);
    const std::string logWm = pasta + "/openbox.log";
    posix_spawn_file_actions_addopen(&acoesWm, 1, logWm.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acoesWm, 2, logWm.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    try {
        wm_ = Lanca({"openbox"}, Ambiente(nome_), &acoesWm);
    } catch (...) {
        posix_spawn_file_actions_destroy(&acoesWm);
        XCloseDisplay(d.dpy);
        Encerra(xvfb_);
        delete impl_;
        throw;
    }
    posix_spawn_file_actions_destroy(&acoesWm);
    // The window manager is up once it names its check window on the root.
    for (int i = 0; i < 200 && d.Propriedade32(d.raiz, d.wmCheck) <= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Asked once more, since the loop also ends after 200 tries, 5 seconds of sleep. A missing
    // property reads as -1, hence <= 0.
    if (d.Propriedade32(d.raiz, d.wmCheck) <= 0) {
        XCloseDisplay(d.dpy);
        Encerra(wm_);
        Encerra(xvfb_);
        delete impl_;
        throw std::runtime_error("openbox did not take the display (see " + logWm + ")");
    }
}

Tela::~Tela() {
    // Our connection closes while the server still runs: XCloseDisplay talks to it, and a lost
    // server makes Xlib exit the process.
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
    Encerra(wm_);
    Encerra(xvfb_);
    delete impl_;
}

Tela::Janela Tela::Mede(const std::vector<std::string>& args, const std::string& titulo, double limite) {
    Impl& d = *impl_;
    // The selection goes first, then the sync that drops the queue; only after both does the child
    // start, so all that is queued later belongs to this run.
    XSelectInput(d.dpy, d.raiz, SubstructureNotifyMask);
    XSync(d.dpy, True);   // nothing from an earlier run
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    // Taken before the spawn, so the cost of starting the process counts.
    const double t0 = Agora();
    pid_t filho;
    try {
        filho = Lanca(args, Ambiente(nome_), &acoes);
    } catch (...) {
        posix_spawn_file_actions_destroy(&acoes);
        throw;
    }
    posix_spawn_file_actions_destroy(&acoes);

    std::set<Window> vigiadas;
    Window achada = 0;
    Janela r;
    // Takes the first match and ignores the rest. The process id and title are read at the map, so
    // both must be set by then: a title given later is not looked at until another MapNotify
    // comes. The clock is read after those round trips to the server.
    auto confere = [&](Window w) {
        if (achada || !vigiadas.count(w)) return;
        if (d.Propriedade32(w, d.pid) != filho || d.Titulo(w) != titulo) return;
        achada = w;
        r.mapeada = Agora() - t0;
    };
    const int fd = ConnectionNumber(d.dpy);
    int estado = 0;
    bool terminou = false;
    while (!achada) {
        while (!achada && XPending(d.dpy)) {
            XEvent ev;
            XNextEvent(d.dpy, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == d.raiz) {
                const Window w = ev.xcreatewindow.window;
                vigiadas.insert(w);
                // The root's selection reports only its direct children. Once the window manager
                // reparents a window into a frame, its MapNotify reaches us through this selection
                // alone.
                XSelectInput(d.dpy, w, StructureNotifyMask);
                // Mapped before we listened to it: its state tells.
                XWindowAttributes a;
                if (XGetWindowAttributes(d.dpy, w, &a) && a.map_state != IsUnmapped) confere(w);
            } else if (ev.type == MapNotify) {
                confere(ev.xmap.window);
            }
        }
        if (achada) break;
        // This reaps the child, so terminou keeps the failure path from killing or waiting for a
        // pid no longer ours.
        if (waitpid(filho, &estado, WNOHANG) == filho) {
            terminou = true;
            break;
        }
        if (Agora() - t0 > limite) break;
        // XPending has emptied Xlib's queue by now; poll sees only bytes still in the socket. The
        // 50 ms cap lets the loop notice the child's end and the time limit when no event comes.
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    XSelectInput(d.dpy, d.raiz, NoEventMask);
    for (Window w : vigiadas) XSelectInput(d.dpy, w, NoEventMask);
    if (!achada) {
        if (!terminou) {
            kill(filho, SIGKILL);
            waitpid(filho, nullptr, 0);
        }
        throw std::runtime_error(args[0] + ": no window titled '" + titulo + "' was mapped");
    }
    // Closed as the window manager's close button closes it.
    XEvent fecha{};
    fecha.xclient.type = ClientMessage;
    fecha.xclient.window = achada;
    fecha.xclient.message_type = d.protocolos;
    fecha.xclient.format = 32;
    fecha.xclient.data.l[0] = static_cast<long>(d.fechar);
    fecha.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.dpy, achada, False, NoEventMask, &fecha);
    // No Xlib call follows that would send the buffer, so without the flush the request would stay
    // here while we wait for the exit.
    XFlush(d.dpy);
    rusage uso{};
    pid_t fim = 0;
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in earlier ones.
    // 3000 waits of 20 ms allow the close about a minute.
    for (int i = 0; i < 3000 && (fim = wait4(filho, &estado, WNOHANG, &uso)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fim != filho) {
        kill(filho, SIGKILL);
        wait4(filho, &estado, 0, &uso);
        throw std::runtime_error(args[0] + ": the window did not close");
    }
    // A death by signal counts as a failure too, even though the window was mapped and timed.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) throw std::runtime_error(args[0] + " failed");
    r.picoKb = uso.ru_maxrss;
    return r;
}

}  // namespace bench
