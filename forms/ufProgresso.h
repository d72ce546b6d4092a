#pragma once
// A small window that says the terminals are being read, and how many so
// far, while a long list loads: the user-interface thread is busy reading
// and cannot draw anything, so the window lives on a thread of its own with
// a display connection of its own (Xlib), and touches nothing of the
// program but the count it is given to read.
//
// It maps only when the load has gone on for the wait given (about a
// second), is redrawn a few times a second, takes no focus (no input hint,
// a splash window, a user time of 0), selects no input and lets none pass
// to the windows below, and goes when Para() is called. On a display that
// is not X11 (the offscreen platform, Wayland without X) there is none.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace forms {

class TProgressoDaLista {
public:
    // lidos: the rows read so far, called from the window's thread.
    explicit TProgressoDaLista(std::function<std::int64_t()> lidos,
                               std::chrono::milliseconds espera = std::chrono::milliseconds(1000));
    // Para().
    ~TProgressoDaLista();
    TProgressoDaLista(const TProgressoDaLista&) = delete;
    TProgressoDaLista& operator=(const TProgressoDaLista&) = delete;

    // The window goes (or never comes) and the thread ends before this
    // returns. Any number of times.
    void Para();

private:
    void Roda(double escala);

    std::function<std::int64_t()> lidos_;
    std::chrono::milliseconds espera_;
    std::mutex mutex_;
    std::condition_variable aviso_;
    bool parar_ = false;
    std::thread thread_;
};

}  // namespace forms
