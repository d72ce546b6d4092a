#pragma once
// A display of the benchmark's own (Xvfb with openbox, as a desktop has a
// window manager), and timing a process from its spawn until its window is
// mapped there.
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

class Tela {
public:
    // Starts Xvfb on a display it picks itself, then openbox; waits until
    // the window manager has taken the screen.
    explicit Tela(const std::string& pasta);
    ~Tela();
    Tela(const Tela&) = delete;
    Tela& operator=(const Tela&) = delete;

    const std::string& Nome() const { return nome_; }

    struct Janela {
        double mapeada = 0;   // spawn to the window mapped, seconds
        long picoKb = 0;      // the process's peak resident memory over its life
    };
    // Spawns args with DISPLAY set to this display, waits for a window of
    // that process with that exact title to be mapped, asks it to close as
    // the window manager's close button does (WM_DELETE_WINDOW), and reaps
    // it. Throws when no such window comes within the time limit or the
    // process ends with a failure.
    Janela Mede(const std::vector<std::string>& args, const std::string& titulo, double limite = 120);

private:
    struct Impl;
    Impl* impl_;
    std::string nome_;
    pid_t xvfb_ = -1, wm_ = -1;
};

}  // namespace bench
