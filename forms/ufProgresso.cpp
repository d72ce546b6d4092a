#include "forms/ufProgresso.h"

// Qt's headers before Xlib's, whose macros (None, Bool) clash with them.
#include <QGuiApplication>
#include <QScreen>

#ifdef TERMINAIS_PROGRESSO_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>
#endif

#include <string>

namespace forms {

#ifdef TERMINAIS_PROGRESSO_X11
namespace {

// 1234567 as "1.234.567", as Brazilian Portuguese writes it.
std::string ComMilhares(std::int64_t n) {
    const std::string digitos = std::to_string(n < 0 ? 0 : n);
    std::string s;
    for (size_t i = 0; i < digitos.size(); ++i) {
        if (i > 0 && (digitos.size() - i) % 3 == 0) s += '.';
        s += digitos[i];
    }
    return s;
}

void Propriedade(Display* d, Window w, const char* nome, Atom tipo, int formato, const void* dados, int n) {
    XChangeProperty(d, w, XInternAtom(d, nome, False), tipo, formato, PropModeReplace,
                    static_cast<const unsigned char*>(dados), n);
}

}  // namespace
#endif

TProgressoDaLista::TProgressoDaLista(std::function<std::int64_t()> lidos, std::chrono::milliseconds espera)
    : lidos_(std::move(lidos)), espera_(espera) {
    // Only an X11 display has one; its scale is read here, on the
    // user-interface thread.
#ifndef TERMINAIS_PROGRESSO_X11
    return;
#endif
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QScreen* tela = QGuiApplication::primaryScreen();
    const double escala = tela ? tela->devicePixelRatio() : 1.0;
    thread_ = std::thread([this, escala] { Roda(escala); });
}

TProgressoDaLista::~TProgressoDaLista() { Para(); }

void TProgressoDaLista::Para() {
    {
        std::lock_guard lock(mutex_);
        parar_ = true;
    }
    aviso_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TProgressoDaLista::Roda([[maybe_unused]] double escala) {
#ifdef TERMINAIS_PROGRESSO_X11
    {
        std::unique_lock lock(mutex_);
        if (aviso_.wait_for(lock, espera_, [this] { return parar_; })) return;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    const int tela = DefaultScreen(d);
    const int e = escala >= 1.5 ? 2 : 1;
    const unsigned largura = 360u * e, altura = 64u * e;
    const int x = (DisplayWidth(d, tela) - static_cast<int>(largura)) / 2;
    const int y = (DisplayHeight(d, tela) - static_cast<int>(altura)) / 2;

    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(d, tela);
    a.border_pixel = BlackPixel(d, tela);
    a.event_mask = ExposureMask;
    // Clicks and keys on it reach nothing, not even the windows below.
    a.do_not_propagate_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                              PointerMotionMask | ButtonMotionMask;
    const Window w = XCreateWindow(d, RootWindow(d, tela), x, y, largura, altura, 1, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask | CWDontPropagate, &a);
    XStoreName(d, w, "Terminais: lendo os terminais");
    char nome[] = "terminais", classe[] = "Terminais";
    XClassHint classes{nome, classe};
    XSetClassHint(d, w, &classes);
    XWMHints dicas{};
    dicas.flags = InputHint | StateHint;
    dicas.input = False;  // never the focus
    dicas.initial_state = NormalState;
    XSetWMHints(d, w, &dicas);
    XSizeHints tamanho{};
    tamanho.flags = PPosition | PSize | PMinSize | PMaxSize;
    tamanho.x = x, tamanho.y = y;
    tamanho.width = tamanho.min_width = tamanho.max_width = static_cast<int>(largura);
    tamanho.height = tamanho.min_height = tamanho.max_height = static_cast<int>(altura);
    XSetWMNormalHints(d, w, &tamanho);
    const Atom tipo = XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    Propriedade(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32, &tipo, 1);
    const Atom estados[] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                            XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    Propriedade(d, w, "_NET_WM_STATE", XA_ATOM, 32, estados, 2);
    // A user time of 0: mapped without taking the focus from anyone.
    const long zero = 0;
    Propriedade(d, w, "_NET_WM_USER_TIME", XA_CARDINAL, 32, &zero, 1);
    const long pid = static_cast<long>(::getpid());
    Propriedade(d, w, "_NET_WM_PID", XA_CARDINAL, 32, &pid, 1);

    XFontStruct* fonte = XLoadQueryFont(d, e == 2 ? "-misc-fixed-medium-r-normal--20-*-*-*-*-*-iso8859-1" : "fixed");
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, tela));
    if (fonte) XSetFont(d, gc, fonte->fid);
    const int linha = fonte ? fonte->ascent + fonte->descent : 13 * e;

    XMapWindow(d, w);
    auto desenha = [&] {
        const std::string titulo = "Lendo os terminais do banco de dados...";
        const std::string conta = ComMilhares(lidos_()) + " lidos";
        XClearWindow(d, w);
        XDrawString(d, w, gc, 12 * e, 12 * e + linha, titulo.c_str(), static_cast<int>(titulo.size()));
        XDrawString(d, w, gc, 12 * e, 18 * e + 2 * linha, conta.c_str(), static_cast<int>(conta.size()));
        XFlush(d);
    };
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
        }
        desenha();
        std::unique_lock lock(mutex_);
        if (aviso_.wait_for(lock, std::chrono::milliseconds(250), [this] { return parar_; })) break;
    }
    XFreeGC(d, gc);
    if (fonte) XFreeFont(d, fonte);
    XDestroyWindow(d, w);
    XSync(d, False);
    XCloseDisplay(d);
#endif
}

}  // namespace forms
