// terminais-passeio <window> <scale> <journal-folder> <rows> tabela|<seed> [sequences]
//
// Drives the real program's main window under X with XTEST, as an operator
// would: keys, the wheel, the vertical bar (arrows, track, thumb), clicks on
// lines, resizes, maximise and restore. After each gesture it grabs the
// window and finds the row indicator's ink in the indicator column: there
// must be one (none on an empty list), on a line whole inside the grid's
// viewport. After every tenth sequence it removes the marked line's
// terminal (Ctrl+Delete, or the remove button and Yes): the number the line
// shows, read from its pixels by the digits learnt from lines of known
// numbers (or, where those misread, by tesseract), must be the terminal of
// the journal's new entry. Prints "removido N" for each removal, and on a failure the seed
// and the failing sequence; exits 1 then.
//
// "tabela" runs a fixed table of sequences instead of random ones.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

Display* dpy = nullptr;
Window win = 0;
double escala = 1;
std::string pastaDiario;

int S(double logical) { return static_cast<int>(std::lround(logical * escala)); }

void Dorme(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Geo {
    int x = 0, y = 0, w = 0, h = 0;   // device pixels, on the root window
};
Geo Geometria() {
    Window root, filho;
    int x, y;
    unsigned w, h, b, d;
    XGetGeometry(dpy, win, &root, &x, &y, &w, &h, &b, &d);
    XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &filho);
    return {x, y, static_cast<int>(w), static_cast<int>(h)};
}

struct Imagem {
    int w = 0, h = 0;
    std::vector<unsigned> px;   // 0xRRGGBB
    unsigned At(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFF;
        return px[static_cast<size_t>(y) * w + x];
    }
    bool operator==(const Imagem& o) const { return w == o.w && h == o.h && px == o.px; }
};
Imagem Grava() {
    const Geo g = Geometria();
    Imagem im;
    XImage* x = XGetImage(dpy, win, 0, 0, g.w, g.h, AllPlanes, ZPixmap);
    if (!x) return im;
    im.w = g.w;
    im.h = g.h;
    im.px.resize(static_cast<size_t>(g.w) * g.h);
    const bool direto = x->bits_per_pixel == 32 && x->red_mask == 0xFF0000 && x->green_mask == 0xFF00 &&
                        x->blue_mask == 0xFF && x->byte_order == LSBFirst;
    for (int y = 0; y < g.h; ++y) {
        if (direto) {
            const auto* linha = reinterpret_cast<const std::uint32_t*>(x->data + static_cast<long>(y) * x->bytes_per_line);
            for (int xx = 0; xx < g.w; ++xx) im.px[static_cast<size_t>(y) * g.w + xx] = linha[xx] & 0xFFFFFF;
        } else {
            for (int xx = 0; xx < g.w; ++xx)
                im.px[static_cast<size_t>(y) * g.w + xx] = XGetPixel(x, xx, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(x);
    return im;
}
// The window once the program has finished drawing what the last gesture
// asked: at least `minimo` ms after it, then two equal grabs in a row.
Imagem Assenta(int minimo = 20) {
    XSync(dpy, False);
    Dorme(minimo);
    Imagem a = Grava();
    for (int i = 0; i < 150; ++i) {
        Dorme(10);
        Imagem b = Grava();
        if (b == a) return b;
        a = std::move(b);
    }
    return a;
}

// A grab kept for the failure's report, in TERMINAIS_PASSEIO_FALHAS when set.
void GravaPpm(const Imagem& im, const std::string& nome) {
    const char* pasta = std::getenv("TERMINAIS_PASSEIO_FALHAS");
    if (!pasta) return;
    std::ofstream f(std::string(pasta) + "/" + nome + ".ppm", std::ios::binary);
    f << "P6\n" << im.w << " " << im.h << "\n255\n";
    for (unsigned c : im.px) {
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        f.write(rgb, 3);
    }
}

int Brilho(unsigned c) { return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3; }

// Input through XTEST, in window coordinates (device pixels).
void Move(int x, int y) {
    const Geo g = Geometria();
    XTestFakeMotionEvent(dpy, -1, g.x + x, g.y + y, CurrentTime);
    XSync(dpy, False);
}
void Botao(unsigned b, bool baixo) {
    XTestFakeButtonEvent(dpy, b, baixo, CurrentTime);
    XSync(dpy, False);
}
void Clique(int x, int y) {
    Move(x, y);
    Dorme(5);
    Botao(1, true);
    Botao(1, false);
}
void Tecla(KeySym k, bool ctrl = false, bool shift = false) {
    const KeyCode c = XKeysymToKeycode(dpy, XK_Control_L), s = XKeysymToKeycode(dpy, XK_Shift_L),
                  t = XKeysymToKeycode(dpy, k);
    if (ctrl) XTestFakeKeyEvent(dpy, c, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, s, True, CurrentTime);
    XTestFakeKeyEvent(dpy, t, True, CurrentTime);
    XTestFakeKeyEvent(dpy, t, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy, s, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(dpy, c, False, CurrentTime);
    XSync(dpy, False);
}

// The grid lies between the header (44) and the footer (45); its row
// indicator is 12 wide at its left.
struct Grade {
    int topo, fundo;           // the grid's rows (device)
    int tituloFundo = -1;      // the titles' bottom line
};
// The dark rows of the indicator column left of the ink, as runs: the
// titles' bottom line, then each line's.
std::vector<std::pair<int, int>> Bordas(const Imagem& im, int topo, int fundo) {
    std::vector<std::pair<int, int>> r;
    for (int y = topo; y < fundo; ++y)
        if (Brilho(im.At(S(1), y)) < 0xD0) {
            if (!r.empty() && r.back().second == y - 1) r.back().second = y;
            else r.push_back({y, y});
        }
    return r;
}
Grade GradeDe(const Imagem& im) {
    Grade g{S(44), im.h - S(45)};
    // The titles are a line high at least: a dark row at their very top is
    // the header's own edge.
    for (const auto& [a, b] : Bordas(im, g.topo, g.fundo))
        if (a >= g.topo + S(8)) {
            g.tituloFundo = b;
            break;
        }
    return g;
}

// The whole lines: [top, bottom] rows between the titles' line and each
// line's own bottom line, in order, as long as they come at one pitch.
std::vector<std::pair<int, int>> Linhas(const Imagem& im, const Grade& g) {
    std::vector<std::pair<int, int>> linhas;
    if (g.tituloFundo < 0) return linhas;
    int acima = g.tituloFundo;
    int passo = 0;
    for (const auto& [a, b] : Bordas(im, g.tituloFundo + 1, g.fundo)) {
        const int alto = a - acima;
        if (passo && std::abs(alto - passo) > 2) break;
        if (!passo) passo = alto;
        linhas.push_back({acima + 1, a - 1});
        acima = b;
    }
    return linhas;
}
int Passo(const Imagem& im, const Grade& g) {
    const auto l = Linhas(im, g);
    return l.empty() ? 0 : l[0].second - l[0].first + 2;
}
int LinhasInteiras(const Imagem& im) { return static_cast<int>(Linhas(im, GradeDe(im)).size()); }

struct Marca {
    bool achada = false;
    int topo = 0, fundo = 0;        // the ink's rows
    int linhaTopo = 0, linhaFundo = 0;   // the line's rows between its borders
};
// The indicator's ink and the line it is on; `erro` says what is wrong.
Marca LeMarca(const Imagem& im, std::string& erro) {
    const Grade g = GradeDe(im);
    Marca m;
    int y0 = -1, y1 = -1;
    for (int y = std::max(g.topo, g.tituloFundo + 1); y < g.fundo; ++y)
        for (int x = S(2); x < S(11); ++x)
            if (Brilho(im.At(x, y)) < 0x50) {
                if (y0 < 0) y0 = y;
                y1 = y;
                break;
            }
    if (y0 < 0) return m;
    m.achada = true;
    m.topo = y0;
    m.fundo = y1;
    // The line's borders: the nearest dark rows above and below the ink,
    // left of it. A line cut by the viewport's edge has no border below, or
    // one that does not match the one above (the ink is centred).
    int acima = -1, abaixo = -1;
    for (const auto& [a, b] : Bordas(im, g.topo, g.fundo)) {
        if (b < y0) acima = b;
        if (a > y1 && abaixo < 0) abaixo = a;
    }
    std::ostringstream e;
    const int passo = Passo(im, g);
    if (acima < 0 || acima < g.tituloFundo) e << "no line border above the indicator";
    else if (abaixo < 0) e << "no line border below the indicator (ink " << y0 << ".." << y1 << ")";
    else if (y1 - y0 >= S(7) && std::abs((y0 - acima) - (abaixo - y1)) > std::max(2, S(1.5)))
        e << "the marked line is cut: borders " << acima << " and " << abaixo << ", ink " << y0 << ".." << y1;
    else if (passo > 0 && std::abs((abaixo - acima) - passo) > 2)
        e << "the marked line is " << abaixo - acima << " high, the lines " << passo;
    erro = e.str();
    m.linhaTopo = acima + 1;
    m.linhaFundo = abaixo - 1;
    return m;
}

// The "Cod. Term." cell of a line (between the first two column lines
// right of the indicator), as ink: 0 for the cell's background, 255 for the
// text's colour (light text on the highlighted cell too).
struct Celula {
    int w = 0, h = 0;
    std::vector<int> tinta;
    int At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : tinta[static_cast<size_t>(y) * w + x]; }
};
bool CelulaDoNumero(const Imagem& im, int topo, int fundo, Celula& c) {
    auto linhaDeColuna = [&](int x) {
        for (int y = topo + 1; y < fundo; ++y) {
            const unsigned p = im.At(x, y);
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            if (std::abs(r - g) > 12 || std::abs(g - b) > 12 || r < 0x90 || r > 0xD8) return false;
        }
        return true;
    };
    std::vector<int> linhas;
    for (int x = S(13); x < im.w && linhas.size() < 2; ++x)
        if (linhaDeColuna(x) && (linhas.empty() || x > linhas.back() + S(3))) linhas.push_back(x);
        else if (!linhas.empty() && x == linhas.back() + 1 && linhaDeColuna(x)) linhas.back() = x;
    if (linhas.size() < 2) return false;
    const int x0 = linhas[0] + 1, x1 = linhas[1] - 1;
    c.w = x1 - x0 + 1;
    c.h = fundo - topo + 1;
    c.tinta.clear();
    int quantos[256] = {};
    for (int y = topo; y <= fundo; ++y)
        for (int x = x0; x <= x1; ++x) {
            c.tinta.push_back(Brilho(im.At(x, y)));
            ++quantos[c.tinta.back()];
        }
    // The background is the commonest shade (white, or the selection's on
    // the highlighted cell); ink is the distance from it, on the scale the
    // background leaves.
    const int fundoCor = static_cast<int>(std::max_element(quantos, quantos + 256) - quantos);
    const int contraste = std::max(64, std::max(fundoCor, 255 - fundoCor));
    for (int& v : c.tinta) v = std::min(255, std::abs(v - fundoCor) * 255 / contraste);
    return true;
}

// The digits' pictures, learnt from lines whose numbers are known. The
// number is right-aligned in its cell and its digits have one advance (they
// touch at small sizes, so glyphs cannot be told apart by blank columns):
// the digit j places from the right fills the columns between R - (j+1)a
// and R - ja, R the text's right edge, a the advance. Each place keeps its
// own pictures, as at a fractional scale each place has its own phase.
struct Modelo {
    int lugar;
    char digito;
    std::vector<int> colunas;   // the place's columns, top to bottom, left to right
};
std::vector<Modelo> modelos;
double avanco = 0;
int direita = 0;   // R: one past the text's last column

bool ColunaComTinta(const Celula& c, int x) {
    for (int y = 0; y < c.h; ++y)
        if (c.At(x, y) > 60) return true;
    return false;
}
std::pair<int, int> Lugar(int j) {
    return {static_cast<int>(std::lround(direita - (j + 1) * avanco)), static_cast<int>(std::lround(direita - j * avanco))};
}
std::vector<int> Colunas(const Celula& c, int j) {
    const auto [a, b] = Lugar(j);
    std::vector<int> v;
    for (int y = 0; y < c.h; ++y)
        for (int x = a; x < b; ++x) v.push_back(c.At(x, y));
    return v;
}
long Distancia(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size()) return 1L << 40;
    long d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
    return d;
}
// The places that hold a digit, from the right: ink there of at least
// half the lightest digit's (a neighbour's antialiased edge is less).
long minimoDeTinta = 0;
int Lugares(const Celula& c) {
    int k = 0;
    while (true) {
        const auto [a, b] = Lugar(k);
        if (a < 0) return k;
        long tinta = 0;
        bool coluna = false;
        for (int x = std::max(a, 0); x < b; ++x) {
            coluna = coluna || ColunaComTinta(c, x);
            for (int y = 0; y < c.h; ++y) tinta += c.At(x, y);
        }
        if (!coluna || tinta < minimoDeTinta) return k;
        ++k;
    }
}
char Digito(const Celula& c, int j) {
    const std::vector<int> v = Colunas(c, j);
    // The place's own pictures, else those of the place of the nearest phase.
    const auto fase = [&](int lugar) {
        const double x = (j - lugar) * avanco;
        return std::abs(x - std::round(x));
    };
    // Besides the place's own pictures, those of the place of the nearest
    // phase among the places that know every digit.
    std::set<std::pair<int, char>> sabidos;
    for (const Modelo& m : modelos) sabidos.insert({m.lugar, m.digito});
    int outro = -1;
    double perto = 2;
    for (int l = 0; l < 12; ++l) {
        int digitos = 0;
        for (char k = '0'; k <= '9'; ++k) digitos += sabidos.count({l, k}) ? 1 : 0;
        if (digitos == 10 && fase(l) < perto - 1e-9) perto = fase(l), outro = l;
    }
    char d = '?';
    long melhor = 1L << 41;
    for (const Modelo& m : modelos)
        if (m.lugar == j || m.lugar == outro) {
            const long x = Distancia(v, m.colunas);
            if (x < melhor) melhor = x, d = m.digito;
        }
    return d;
}
std::string Le(const Celula& c) {
    if (avanco <= 0) return "?";
    const int k = Lugares(c);
    std::string n;
    for (int j = k - 1; j >= 0; --j) n += Digito(c, j);
    return n;
}
// From cells of known numbers: the right edge and the advance that read
// them all back, then each place's pictures.
void Aprende(const std::vector<std::pair<Celula, std::string>>& conhecidas) {
    int r = 0;
    for (const auto& [c, n] : conhecidas)
        for (int x = c.w - 1; x >= 0; --x)
            if (ColunaComTinta(c, x)) {
                r = std::max(r, x + 1);
                break;
            }
    direita = r;
    double melhorAvanco = 0;
    long menosErros = 1L << 40;
    const auto aprendeMenos = [&](size_t fora) {
        modelos.clear();
        for (size_t i = 0; i < conhecidas.size(); ++i) {
            if (i == fora) continue;
            const auto& [c, n] = conhecidas[i];
            for (int j = 0; j < static_cast<int>(n.size()); ++j)
                modelos.push_back({j, n[n.size() - 1 - static_cast<size_t>(j)], Colunas(c, j)});
        }
    };
    for (double a = S(3); a <= S(12); a += 0.125) {
        avanco = a;
        // Each line read by what the others teach; and every line's digits
        // fill as many places as it has.
        long erros = 0;
        for (size_t i = 0; i < conhecidas.size(); ++i) {
            if (Lugares(conhecidas[i].first) != static_cast<int>(conhecidas[i].second.size())) erros += 100;
            aprendeMenos(i);
            if (Le(conhecidas[i].first) != conhecidas[i].second) ++erros;
        }
        // The narrowest advance that puts every known number's digits in
        // as many places: a wider one takes in its neighbours' ink.
        if (erros < 100) {
            menosErros = erros, melhorAvanco = a;
            break;
        }
    }
    avanco = melhorAvanco;
    // Sharper where 1 and numbers that begin with 1 are known: their first
    // 1 is the 1 of the units moved by whole advances. Where the glyph's
    // ink lies, to a fraction of a pixel, is its ink-weighted centre.
    const auto esquerda = [](const Celula& c) {
        for (int x = 0; x < c.w; ++x)
            if (ColunaComTinta(c, x)) return x;
        return -1;
    };
    const auto centro = [](const Celula& c, int de, int largura) {
        double soma = 0, peso = 0;
        for (int x = de; x < de + largura && x < c.w; ++x)
            for (int y = 0; y < c.h; ++y) soma += x * c.At(x, y), peso += c.At(x, y);
        return peso > 0 ? soma / peso : -1.0;
    };
    double um = -1;
    int largura = 0;
    for (const auto& [c, n] : conhecidas)
        if (n == "1") {
            const int e = esquerda(c);
            largura = direita - e;
            um = centro(c, e, largura);
        }
    double soma = 0, pesos = 0;
    for (const auto& [c, n] : conhecidas)
        if (um >= 0 && n.size() >= 2 && n[0] == '1') {
            const double k = static_cast<double>(n.size() - 1);
            const double d = um - centro(c, esquerda(c), largura);
            soma += d * k, pesos += k * k;
        }
    if (pesos >= 5) avanco = soma / pesos;
    modelos.clear();
    for (const auto& [c, n] : conhecidas)
        for (int j = 0; j < static_cast<int>(n.size()); ++j)
            modelos.push_back({j, n[n.size() - 1 - static_cast<size_t>(j)], Colunas(c, j)});
    long leve = 0;
    for (const Modelo& m : modelos) {
        long t = 0;
        for (int v : m.colunas) t += v;
        if (t > 0 && (leve == 0 || t < leve)) leve = t;
    }
    minimoDeTinta = leve / 2;
    if (std::getenv("TERMINAIS_PASSEIO_DIGITOS"))
        std::cerr << "digits: right edge " << direita << ", advance " << avanco << ", " << menosErros
                  << " misread of " << conhecidas.size() << "\n";
}

std::string LeNumero(const Imagem& im, const Marca& m) {
    Celula c;
    if (!CelulaDoNumero(im, m.linhaTopo, m.linhaFundo, c)) return "?";
    return Le(c);
}

// The second reader, for the numbers the learnt digits misread (long ones
// at a fractional scale): tesseract on the cell, dark on light, enlarged.
std::string LeComTesseract(const Imagem& im, const Marca& m) {
    Celula c;
    if (!CelulaDoNumero(im, m.linhaTopo, m.linhaFundo, c)) return "?";
    char modelo[] = "/tmp/terminais-passeio.XXXXXX";
    if (!mkdtemp(modelo)) return "?";
    const std::string pasta = modelo, pgm = pasta + "/n.pgm", png = pasta + "/n.png";
    {
        std::ofstream f(pgm, std::ios::binary);
        f << "P5\n" << c.w << " " << c.h << "\n255\n";
        for (int v : c.tinta) f.put(static_cast<char>(255 - v));
    }
    std::string saida;
    if (FILE* p = popen(("convert " + pgm + " -resize " + std::to_string(static_cast<int>(400 / escala)) +
                         "% -bordercolor white -border 20 " + png + " && tesseract " + png +
                         " stdout --psm 7 2>/dev/null")
                            .c_str(),
                        "r")) {
        char b[256];
        while (fgets(b, sizeof b, p)) saida += b;
        pclose(p);
    }
    std::error_code ec;
    fs::remove_all(pasta, ec);
    std::string n;
    for (char ch : saida)
        if (ch >= '0' && ch <= '9') n += ch;
    return n;
}

// The cells of the lines on screen, which show primeiro, primeiro + 1, ...
// up to ultimo from the first whole line on.
void ConheceDaTela(const Imagem& im, int primeiro, int ultimo, std::vector<std::pair<Celula, std::string>>& conhecidas) {
    const auto linhas = Linhas(im, GradeDe(im));
    for (int n = primeiro, l = 0; n <= ultimo && l < static_cast<int>(linhas.size()); ++n, ++l) {
        const auto [topo, fundo] = linhas[static_cast<size_t>(l)];
        Celula c;
        if (CelulaDoNumero(im, topo, fundo, c)) conhecidas.push_back({c, std::to_string(n)});
    }
}
// The marked line's place among the whole lines (-1 without a mark).
int LinhaMarcada(const Imagem& im) {
    std::string erro;
    const Marca m = LeMarca(im, erro);
    if (!m.achada) return -1;
    const auto linhas = Linhas(im, GradeDe(im));
    for (size_t l = 0; l < linhas.size(); ++l)
        if (m.topo >= linhas[l].first && m.fundo <= linhas[l].second) return static_cast<int>(l);
    return -1;
}

std::string Executa(const std::string& cmd) {
    std::string saida;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char b[256];
        while (fgets(b, sizeof b, p)) saida += b;
        pclose(p);
    }
    return saida;
}
std::string pid;
// A visible window of the program's, not the main one and larger than Qt's
// 1x1 helpers; "" if none shows within the tries (50 ms each).
std::string Dialogo(int tentativas = 100) {
    for (int i = 0; i < tentativas; ++i) {
        std::istringstream ws(Executa("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null"));
        for (std::string w; ws >> w;) {
            if (std::strtoul(w.c_str(), nullptr, 10) == win) continue;
            const std::string geo = Executa("xdotool getwindowgeometry --shell " + w + " 2>/dev/null");
            const auto campo = [&](const char* nome) {
                const size_t at = geo.find(nome);
                return at == std::string::npos ? 0 : std::atoi(geo.c_str() + at + std::strlen(nome));
            };
            if (campo("WIDTH=") > 1 && campo("HEIGHT=") > 1) return w;
        }
        if (i + 1 < tentativas) Dorme(50);
    }
    return {};
}

std::set<std::string> Entradas() {
    std::set<std::string> s;
    std::error_code ec;
    // The journal writes an entry under a hidden name, then renames it.
    for (const auto& e : fs::directory_iterator(pastaDiario, ec))
        if (e.path().filename().string().rfind('.', 0) != 0) s.insert(e.path().filename().string());
    return s;
}

// The vertical bar's parts, from the pixels of its column: the arrows'
// glyphs (dark), the thumb (lighter than the groove).
struct Barra {
    bool ha = false;
    int x = 0, setaCima = 0, setaBaixo = 0, polegarTopo = 0, polegarFundo = 0, trilhoTopo = 0, trilhoFundo = 0;
};
Barra BarraDe(const Imagem& im) {
    Barra b;
    const Grade g = GradeDe(im);
    b.x = im.w - S(7);
    std::vector<int> escuras;
    for (int y = g.topo; y < g.fundo; ++y)
        for (int x = im.w - S(13); x < im.w - S(1); ++x)
            if (Brilho(im.At(x, y)) < 0x80) {
                escuras.push_back(y);
                break;
            }
    if (escuras.size() < 2 || escuras.back() - escuras.front() < S(60)) return b;
    int fimCima = escuras.front();
    for (int y : escuras)
        if (y < escuras.front() + S(12)) fimCima = y;
    int inicioBaixo = escuras.back();
    for (auto it = escuras.rbegin(); it != escuras.rend(); ++it)
        if (*it > escuras.back() - S(12)) inicioBaixo = *it;
    b.setaCima = (escuras.front() + fimCima) / 2;
    b.setaBaixo = (inicioBaixo + escuras.back()) / 2;
    b.trilhoTopo = fimCima + S(5);
    b.trilhoFundo = inicioBaixo - S(5);
    // The thumb: the longest run of the track lighter than the groove (the
    // arrows' buttons are light too, but short).
    int t0 = -1, t1 = -1;
    for (int y = b.trilhoTopo, inicio = -1; y <= b.trilhoFundo + 1; ++y) {
        const bool claro = y <= b.trilhoFundo && Brilho(im.At(b.x, y)) >= 0xEC;
        if (claro && inicio < 0) inicio = y;
        if (!claro && inicio >= 0) {
            if (y - inicio > t1 - t0 + 1 || t0 < 0) t0 = inicio, t1 = y - 1;
            inicio = -1;
        }
    }
    if (t0 < 0 || t1 - t0 < S(8)) return b;
    b.ha = true;
    b.polegarTopo = t0;
    b.polegarFundo = t1;
    return b;
}

std::mt19937 rng;
int Sorteio(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
int linhasIniciais = 0;
int removidas = 0;

// One named gesture.
Imagem Faz(const std::string& g, std::ostringstream& log) {
    log << g << " ";
    const Imagem im = Grava();
    const Grade grade = GradeDe(im);
    const int meioX = S(300), meioY = (grade.topo + grade.fundo) / 2;
    int minimo = 20;
    if (g == "Up") Tecla(XK_Up);
    else if (g == "Down") Tecla(XK_Down);
    else if (g == "PgUp") Tecla(XK_Prior);
    else if (g == "PgDn") Tecla(XK_Next);
    else if (g == "Ctrl+Home") Tecla(XK_Home, true);
    else if (g == "Ctrl+End") Tecla(XK_End, true);
    else if (g == "Home") Tecla(XK_Home);
    else if (g == "End") Tecla(XK_End);
    else if (g == "Tab") Tecla(XK_Tab);
    else if (g == "Shift+Tab") Tecla(XK_Tab, false, true);
    else if (g.rfind("wheel", 0) == 0) {
        // "wheel+3": three notches down; "wheel-2": two up; over the bar
        // when it ends in "bar".
        const int n = std::atoi(g.c_str() + 5);
        const Barra b = BarraDe(im);
        if (g.find("bar") != std::string::npos && b.ha) Move(b.x, (b.trilhoTopo + b.trilhoFundo) / 2);
        else Move(meioX, meioY);
        for (int i = 0; i < std::abs(n); ++i) {
            Botao(n > 0 ? 5 : 4, true);
            Botao(n > 0 ? 5 : 4, false);
        }
    } else if (g == "bar-arrow-up" || g == "bar-arrow-down" || g == "bar-track-above" || g == "bar-track-below") {
        const Barra b = BarraDe(im);
        if (!b.ha) return Assenta(0);
        if (g == "bar-arrow-up") Clique(b.x, b.setaCima);
        else if (g == "bar-arrow-down") Clique(b.x, b.setaBaixo);
        else if (g == "bar-track-above") {
            if (b.polegarTopo - b.trilhoTopo < S(4)) return Assenta(0);
            Clique(b.x, (b.trilhoTopo + b.polegarTopo) / 2);
        } else {
            if (b.trilhoFundo - b.polegarFundo < S(4)) return Assenta(0);
            Clique(b.x, (b.polegarFundo + b.trilhoFundo) / 2);
        }
    } else if (g.rfind("thumb", 0) == 0) {
        // "thumb50": dragged to 50% of the track; nothing may move before
        // the button is let go.
        const Barra b = BarraDe(im);
        if (!b.ha) return Assenta(0);
        const double f = std::atoi(g.c_str() + 5) / 100.0;
        const int de = (b.polegarTopo + b.polegarFundo) / 2;
        const int para = b.trilhoTopo + static_cast<int>(f * (b.trilhoFundo - b.trilhoTopo));
        Move(b.x, de);
        Botao(1, true);
        for (int i = 1; i <= 5; ++i) {
            Move(b.x, de + (para - de) * i / 5);
            Dorme(5);
        }
        // The grid's lines and indicator, left of the bar, as they were.
        const Imagem durante = Assenta();
        Botao(1, false);
        bool igual = durante.w == im.w && durante.h == im.h;
        for (int y = grade.topo; igual && y < grade.fundo; ++y)
            for (int x = 0; igual && x < im.w - S(16); ++x) igual = im.At(x, y) == durante.At(x, y);
        if (!igual) {
            GravaPpm(im, "antes-do-arrasto");
            GravaPpm(durante, "durante-o-arrasto");
            std::cerr << "FAIL: the lines moved while the thumb was dragged (" << log.str() << "; thumb " << b.polegarTopo
                      << ".." << b.polegarFundo << ", track " << b.trilhoTopo << ".." << b.trilhoFundo << ", to " << para
                      << ")\n";
            throw 1;
        }
    } else if (g.rfind("click-line", 0) == 0) {
        // "click-line3": the fourth line below the titles (the partly shown
        // one too); a line past the list's end is a click on nothing.
        const int l = std::atoi(g.c_str() + 10);
        if (grade.tituloFundo < 0) return Assenta(0);
        const int alto = std::max(1, S(15));
        const int y = grade.tituloFundo + 1 + l * alto + alto / 2;
        if (y >= grade.fundo - S(17)) return Assenta(0);   // the horizontal bar, or the footer
        Clique(S(400), y);
    } else if (g.rfind("height", 0) == 0) {
        XResizeWindow(dpy, win, static_cast<unsigned>(Geometria().w), static_cast<unsigned>(S(std::atoi(g.c_str() + 6))));
        minimo = 200;
    } else if (g == "maximise/restore") {
        const Geo geo = Geometria();
        Clique(geo.w - S(38) - S(9), S(10));
        minimo = 250;
    }
    return Assenta(minimo);
}

// The check after each gesture; "" when it holds.
std::string Confere(bool vazia, const Imagem& im) {
    std::string erro;
    const Marca m = LeMarca(im, erro);
    // An empty list has no current row until Down or Tab adds one.
    if (vazia) return m.achada ? erro : "";
    if (!m.achada) return "no indicator on screen";
    return erro;
}

// A removal of the marked line's terminal; "" when the journal's new entry
// is that terminal's.
std::string Remove(bool botao, std::ostringstream& log, bool vazia) {
    Imagem im = Assenta(0);
    std::string erro;
    Marca m = LeMarca(im, erro);
    // The number shows only with the first columns in view: Home brings
    // them back, as an operator would before reading it.
    // Home also puts the current cell on the status column, so that the
    // number's cell is drawn as every other.
    if (m.achada) {
        Faz("Home", log);
        im = Assenta(0);
        m = LeMarca(im, erro);
        if (!erro.empty()) return erro;
    }
    const std::string numero = m.achada ? LeNumero(im, m) : "";
    log << (botao ? "remove-button" : "Ctrl+Delete") << "(" << numero << ") ";
    if (vazia) botao = false;   // the empty list's question ends in an error box
    const std::set<std::string> antes = Entradas();
    if (botao) {
        const Geo geo = Geometria();
        Clique(S(224 + 57), geo.h - S(45) + S(20));
        // The question: a window of the program's other than the main one.
        const std::string dialogo = Dialogo();
        if (dialogo.empty()) return "no question after the remove button";
        std::system(("xdotool windowactivate --sync " + dialogo + " >/dev/null 2>&1").c_str());
        Dorme(100);
        Tecla(XK_Return);   // Yes is the default
        for (int i = 0; i < 100 && !Dialogo(1).empty(); ++i) Dorme(20);
    } else {
        Tecla(XK_Delete, true);
    }
    (void)Assenta(60);
    std::set<std::string> novas;
    for (int i = 0; i < 50; ++i) {
        novas.clear();
        for (const auto& e : Entradas())
            if (!antes.count(e)) novas.insert(e);
        if (!novas.empty() || vazia || numero.empty()) break;
        Dorme(20);
    }
    const auto guarda = [&] {
        GravaPpm(im, "remocao");
    };
    if (vazia || numero.empty()) {
        // Nothing to remove, or a row being inserted: no entry.
        if (!novas.empty()) {
            guarda();
            return "an entry for " + *novas.begin() + " where nothing was to be removed";
        }
        return {};
    }
    // Where the learnt digits misread, the second reader may read the same
    // pixels right: the entry must be the number one of them read.
    std::string lido = numero;
    if (novas.size() == 1 && novas.begin()->find("-terminal-" + numero + ".sql") == std::string::npos) {
        const std::string outro = LeComTesseract(im, m);
        if (!outro.empty() && novas.begin()->find("-terminal-" + outro + ".sql") != std::string::npos) {
            std::cerr << "read " << outro << " by tesseract where the digits read " << numero << "\n";
            lido = outro;
        }
    }
    if (novas.size() != 1 || novas.begin()->find("-terminal-" + lido + ".sql") == std::string::npos) {
        guarda();
        std::string s = "the marked line showed terminal " + numero + "; new entries:";
        for (const auto& e : novas) s += " " + e;
        return s;
    }
    std::cout << "removido " << lido << std::endl;
    ++removidas;
    return {};
}

std::string Sorteia() {
    switch (Sorteio(0, 21)) {
        case 0: return "Up";
        case 1: return "Down";
        case 2: return "PgUp";
        case 3: return "PgDn";
        case 4: return "Ctrl+Home";
        case 5: return "Ctrl+End";
        case 6: return "Home";
        case 7: return "End";
        case 8: return "Tab";
        case 9: return "Shift+Tab";
        case 10: return "wheel" + std::to_string(Sorteio(-4, 4));
        case 11: return "wheel" + std::to_string(Sorteio(-3, 3)) + "bar";
        case 12: return "bar-arrow-up";
        case 13: return "bar-arrow-down";
        case 14: return "bar-track-above";
        case 15: return "bar-track-below";
        case 16: return "thumb" + std::to_string(Sorteio(-10, 110));
        case 17:
        case 18: return "click-line" + std::to_string(Sorteio(0, 36));
        case 19: return "height" + std::to_string(Sorteio(300, 800));
        case 20: return "maximise/restore";
        default: return "Up";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: terminais-passeio <window> <scale> <journal-folder> <rows> tabela|<seed> [sequences]\n";
        return 2;
    }
    win = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    escala = std::atof(argv[2]);
    pastaDiario = argv[3];
    linhasIniciais = std::atoi(argv[4]);
    const std::string modo = argv[5];
    const int sequencias = argc > 6 ? std::atoi(argv[6]) : 100;
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::cerr << "FAIL: no display\n";
        return 1;
    }
    pid = Executa("xdotool getwindowpid " + std::to_string(win));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (modo == "linhas") {
        // How many whole lines the grid shows (on a list longer than that).
        std::cout << LinhasInteiras(Assenta(0)) << std::endl;
        return 0;
    }
    int ev, er, maj, min;
    if (!XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        std::cerr << "FAIL: no XTEST\n";
        return 1;
    }
    std::vector<std::vector<std::string>> tabela;
    unsigned semente = 0;
    if (modo == "tabela") {
        tabela = {
            {},
            {"Ctrl+Home", "remove"},
            {"PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "PgUp", "Up", "Up", "remove"},
            {"wheel-120", "remove"},
            {"thumb-20", "remove"},
            {"thumb50", "remove"},
            {"thumb-20", "thumb120", "remove"},
            {"Ctrl+Home", "bar-arrow-down", "bar-arrow-down", "bar-arrow-up", "remove"},
            {"bar-track-above", "bar-track-above", "bar-track-below", "remove"},
            {"Ctrl+Home", "click-line0", "click-line5", "remove"},
            {"Home", "End", "Tab", "Tab", "Tab", "Tab", "Tab", "remove"},
            {"Ctrl+Home", "PgDn", "height300", "height600", "Ctrl+End", "height300", "remove"},
            {"Ctrl+Home", "maximise/restore", "Ctrl+End", "maximise/restore", "remove"},
        };
    } else {
        semente = static_cast<unsigned>(std::strtoul(modo.c_str(), nullptr, 10));
        rng.seed(semente);
    }
    const int total = modo == "tabela" ? static_cast<int>(tabela.size()) : sequencias;
    int linhas = linhasIniciais;
    try {
        {
            std::string erro = Confere(linhas == 0, Assenta(0));
            if (!erro.empty()) {
                std::cerr << "FAIL: seed " << semente << ", the opening view: " << erro << "\n";
                return 1;
            }
            // The digits, from the list's top (1..N as the database was
            // made), where every digit shows: the opening view when the list
            // fits, else after Ctrl+Home.
            const Imagem im = Assenta(0);
            const int v = LinhasInteiras(im);
            std::vector<std::pair<Celula, std::string>> conhecidas;
            if (linhas <= v) ConheceDaTela(im, 1, linhas, conhecidas);
            if (linhas > v) {
                // Ctrl+Home, then PgDn a few times: the numbers up to some
                // hundreds, every digit in the first two places.
                std::ostringstream log;
                Faz("Ctrl+Home", log);
                erro = Confere(false, Assenta(0));
                ConheceDaTela(Assenta(0), 1, v, conhecidas);
                for (int k = 1; k <= 4 && erro.empty(); ++k) {
                    Faz("PgDn", log);
                    erro = Confere(false, Assenta(0));
                    const Imagem tela = Assenta(0);
                    const int atual = std::min(k * v, linhas - 1), l = LinhaMarcada(tela);
                    if (l >= 0) ConheceDaTela(tela, atual - l + 1, linhas, conhecidas);
                }
                if (erro.empty()) erro = Confere(false, Faz("Ctrl+End", log));
                if (!erro.empty()) {
                    std::cerr << "FAIL: seed " << semente << ", " << log.str() << "-> " << erro << "\n";
                    return 1;
                }
            }
            Aprende(conhecidas);
        }
        for (int s = 1; s <= total; ++s) {
            std::ostringstream log;
            std::vector<std::string> gestos;
            bool remove = false;
            if (modo == "tabela") {
                for (const auto& g : tabela[static_cast<size_t>(s - 1)])
                    if (g == "remove") remove = true;
                    else gestos.push_back(g);
            } else {
                const int n = Sorteio(1, 2);
                for (int i = 0; i < n; ++i) gestos.push_back(Sorteia());
                remove = s % 10 == 0;
            }
            std::string erro;
            for (const auto& g : gestos) {
                const auto t0 = std::chrono::steady_clock::now();
                const Imagem im = Faz(g, log);
                if (std::getenv("TERMINAIS_PASSEIO_TEMPOS"))
                    std::cerr << g << " " << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count() << " ms\n";
                erro = Confere(linhas == 0, im);
                if (!erro.empty()) break;
            }
            if (erro.empty() && remove) {
                const int antes = removidas;
                // The button and its question one time in four: the dialog is slow to find.
                erro = Remove(modo == "tabela" ? s % 2 == 0 : Sorteio(0, 3) == 0, log, linhas == 0);
                if (removidas > antes) --linhas;
                if (erro.empty()) erro = Confere(linhas == 0, Assenta(0));
            }
            if (!erro.empty()) {
                std::cerr << "FAIL: " << (modo == "tabela" ? "table" : "seed " + std::to_string(semente)) << ", "
                          << linhasIniciais << " rows, scale " << escala << ", sequence " << s << ": " << log.str()
                          << "-> " << erro << "\n";
                return 1;
            }
        }
    } catch (int) {
        return 1;
    }
    std::cerr << total << " sequences, " << removidas << " removals\n";
    return 0;
}
