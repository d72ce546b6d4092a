// terminais-bench: speed and memory of the terminal list, each figure a
// ratio of two sides measured in the same run, the median of several runs,
// printed as a markdown table.
//
//   terminais-bench [--vezes N] [--tamanhos N,N,...] [--interno N] [--pasta DIR]
//                   [--grafico FILE.png] [--programa PATH] [--demo PATH] [--isql PATH]
//
// Start-up is timed from outside, from the spawn of each process: the real
// program on a display of the benchmark's own with a window manager, until
// its window is mapped (the list is fetched and deciphered before it
// shows); beside it, at every size, the bare fetch of the same rows as a
// process of its own (terminais-bench-busca), isql-fb running the same
// statement to /dev/null, and a minimal Qt Widgets window
// (terminais-bench-qt), plain and, for reference, with one label (the text
// stack any window showing text pays before it maps). The other figures are timed inside one window
// ("interno"), and what removals leave in memory is read inside another
// ("remocoes").
#include "bench/Bench.h"
#include "bench/Tela.h"
#include "data/DiarioRemocoes.h"
#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Forms.h"

#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

double Agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ComandoLista() {
    // The data module's own statement, joined as the query joins it.
    std::string s;
    for (const auto& l : data::TdmTerminal::ComandoTerminais()) s += std::string(s.empty() ? "" : "\r\n") + l;
    return s;
}

namespace {

namespace fs = std::filesystem;

struct Execucao {
    double total = 0;     // spawn to exit
    double marcador = 0;  // spawn to the first output line starting with the mark
    std::string saida;
};

// Runs argv with stdout read back (or thrown away); stderr is inherited.
Execucao Roda(const std::vector<std::string>& args, const std::string& marca = {}, bool descarta = false) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int tubo[2];
    if (pipe(tubo) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (descarta) {
        posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
    }
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    posix_spawn_file_actions_addclose(&acoes, tubo[1]);
    Execucao e;
    pid_t pid;
    const double t0 = Agora();
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(tubo[1]);
    if (erro != 0) {
        close(tubo[0]);
        throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(erro));
    }
    char bloco[4096];
    ssize_t n;
    while ((n = read(tubo[0], bloco, sizeof bloco)) > 0) {
        e.saida.append(bloco, std::size_t(n));
        if (!marca.empty() && e.marcador == 0 &&
            (e.saida.rfind(marca, 0) == 0 || e.saida.find("\n" + marca) != std::string::npos))
            e.marcador = Agora() - t0;
    }
    close(tubo[0]);
    int estado = 0;
    waitpid(pid, &estado, 0);
    e.total = Agora() - t0;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
    if (!marca.empty() && e.marcador == 0) throw std::runtime_error(args[0] + ": no '" + marca + "' line");
    return e;
}

double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

std::string Milhar(long n) {
    const std::string s = std::to_string(n);
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0 && (s.size() - i) % 3 == 0) r += ',';
        r += s[i];
    }
    return r;
}

std::string Maquina() {
    std::ifstream in("/proc/cpuinfo");
    std::string linha, modelo = "?";
    while (std::getline(in, linha))
        if (linha.rfind("model name", 0) == 0) {
            modelo = linha.substr(linha.find(':') + 2);
            break;
        }
    return modelo + ", nproc " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN));
}

void EscreveIni(const fs::path& pasta) {
    std::ofstream ini(pasta / "morvane.ini");
    ini << "[DBConfig]\nDriverName=InterBase (Core Lab)\nDatabase=" << (pasta / "terminais.fdb").string()
        << "\nUser_Name=SYSDBA\nPassword=\nServerCharSet=WIN1252\n";
}

struct Opcoes {
    int vezes = 5;
    std::vector<long> tamanhos = {1000, 10000, 100000, 1000000};
    long interno = 100000;   // the database of the in-process figures
    std::string pasta, grafico, demo, programa, busca, qt, isql = "isql-fb";
};

// The demo database of n terminals in its folder, kept between runs: made
// again only when missing or when the builder has changed since.
void PreparaBanco(const Opcoes& o, const fs::path& p, long n) {
    fs::create_directories(p);
    const auto marca = std::to_string(fs::file_size(o.demo)) + " " +
                       std::to_string(fs::last_write_time(o.demo).time_since_epoch().count()) + "\n";
    std::string antes;
    std::getline(std::ifstream(p / "construtor"), antes);
    if (!fs::exists(p / "terminais.fdb") || antes + "\n" != marca) {
        fs::remove(p / "terminais.fdb");
        fs::remove(p / "construtor");
        std::cerr << "terminais-bench: building the " << n << "-terminal database\n";
        Roda({o.demo, (p / "terminais.fdb").string(), std::to_string(n)}, {}, true);
        std::ofstream(p / "construtor") << marca;
    }
    // The program reads morvane.ini beside its executable: a copy of it
    // in each database's folder.
    fs::copy_file(o.programa, p / "terminais", fs::copy_options::overwrite_existing);
    EscreveIni(p);
}

// One size in one run: the program and the floors, seconds and kB.
struct Medida {
    double programa = 0, busca = 0, isql = 0;
    long picoKb = 0;
};

std::string Us(double segundosPorLinha) { return Fmt("%.3f µs", segundosPorLinha * 1e6); }

std::string Segundos(double s) { return s < 1 ? Fmt("%.0f ms", s * 1e3) : Fmt("%.2f s", s); }

int Conduz(const Opcoes& o, const std::string& eu) {
    fs::path raiz = o.pasta;
    if (raiz.empty()) {
        char modelo[] = "/tmp/terminais-bench.XXXXXX";
        if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
        raiz = modelo;
    }
    fs::create_directories(raiz);
    raiz = fs::canonical(raiz);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
        fs::create_directories(raiz / "xdg");
        fs::permissions(raiz / "xdg", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (raiz / "xdg").c_str(), 1);
    }
    if (!getenv("FIREBIRD_LOCK")) {
        fs::create_directories(raiz / "fb-lock");
        setenv("FIREBIRD_LOCK", (raiz / "fb-lock").c_str(), 1);
    }
    const std::string script = (raiz / "lista.sql").string();
    std::ofstream(script) << ComandoLista() << ";\n";

    std::vector<long> tamanhos = {0};
    for (long n : o.tamanhos)
        if (n > 0) tamanhos.push_back(n);
    std::sort(tamanhos.begin(), tamanhos.end());
    tamanhos.erase(std::unique(tamanhos.begin(), tamanhos.end()), tamanhos.end());
    std::map<long, fs::path> pastas;
    for (long n : tamanhos) PreparaBanco(o, pastas[n] = raiz / ("t" + std::to_string(n)), n);
    if (!pastas.count(o.interno)) PreparaBanco(o, pastas[o.interno] = raiz / ("t" + std::to_string(o.interno)), o.interno);

    // Every side of a size runs in the same round, in an order that turns
    // from round to round: none always finds the file cache as another
    // left it.
    std::vector<std::map<long, Medida>> rodadas;
    std::vector<double> qts, qtsTexto;
    {
        Tela tela(raiz.string());
        auto umaRodada = [&](int r) {
            std::map<long, Medida> m;
            for (long n : tamanhos) {
                const std::string arquivo = (pastas[n] / "terminais.fdb").string();
                Medida& x = m[n];
                auto programa = [&] {
                    const Tela::Janela j = tela.Mede({(pastas[n] / "terminais").string()}, "Terminais");
                    x.programa = j.mapeada;
                    x.picoKb = j.picoKb;
                };
                auto busca = [&] {
                    const Execucao e = Roda({o.busca, arquivo, script}, "linhas");
                    if (e.saida != "linhas " + std::to_string(n) + "\n")
                        throw std::runtime_error("the bare fetch read " + e.saida);
                    x.busca = e.total;
                };
                auto isql = [&] {
                    x.isql = Roda({o.isql, "-user", "SYSDBA", arquivo, "-i", script, "-o", "/dev/null"}, {}, true).total;
                };
                switch ((r + int(n % 7)) % 3) {
                case 0: programa(); isql(); busca(); break;
                case 1: isql(); busca(); programa(); break;
                default: busca(); programa(); isql(); break;
                }
            }
            // The two minimal windows in turns, as the sides above.
            auto qt = [&] { qts.push_back(tela.Mede({o.qt}, "Qt").mapeada); };
            auto qtTexto = [&] { qtsTexto.push_back(tela.Mede({o.qt, "--texto"}, "Qt").mapeada); };
            if (r % 2) { qt(); qtTexto(); } else { qtTexto(); qt(); }
            rodadas.push_back(std::move(m));
        };
        umaRodada(0);   // warm-up: file cache, loader, fonts
        rodadas.clear();
        qts.clear();
        qtsTexto.clear();
        for (int r = 0; r < o.vezes; ++r) umaRodada(r + 1);
    }
    // f(the round's sizes, the round's minimal window) for every round, the median.
    auto porRodadaCom = [&](const std::vector<double>& janelas, auto f) {
        std::vector<double> v;
        for (std::size_t r = 0; r < rodadas.size(); ++r) v.push_back(f(rodadas[r], janelas[r]));
        return Mediana(v);
    };
    auto porRodada = [&](auto f) { return porRodadaCom(qts, f); };

    // The in-process figures on a copy of a large database (removals change it).
    const fs::path interno = raiz / "interno";
    fs::create_directories(interno);
    fs::copy_file(pastas[o.interno] / "terminais.fdb", interno / "terminais.fdb", fs::copy_options::overwrite_existing);
    EscreveIni(interno);
    const Execucao ei = Roda({eu, "interno", interno.string(), std::to_string(o.vezes)});
    // What removals leave in memory, each run on a fresh copy.
    std::string saidaRemocoes;
    for (int r = 0; r < (o.interno >= 10000 ? o.vezes : 0); ++r) {
        fs::remove_all(interno / "dados");
        fs::copy_file(pastas[o.interno] / "terminais.fdb", interno / "terminais.fdb",
                      fs::copy_options::overwrite_existing);
        saidaRemocoes += Roda({eu, "remocoes", interno.string(), "900"}).saida;
    }
    std::map<std::string, std::vector<std::pair<double, double>>> pares;
    {
        std::istringstream in(ei.saida + saidaRemocoes);
        std::string chave;
        double a, b;
        while (in >> chave >> a >> b) pares[chave].push_back({a, b});
    }
    auto med = [&](const std::string& k, int lado) {
        std::vector<double> v;
        for (auto& p : pares[k]) v.push_back(lado == 0 ? p.first : lado == 1 ? p.second : p.first / p.second);
        return Mediana(v);
    };

    std::ostringstream saida;
    saida << "Machine: " << Maquina() << "; every side in the same run, median of " << o.vezes << " runs.\n\n";
    // Start-up at every size.
    saida << "| Terminals | Program, spawn to window mapped | Bare fetch (process) | isql-fb to /dev/null "
             "| Program / fetch | Program / isql-fb | Peak RSS | Per row over the empty list |\n";
    saida << "|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    std::ofstream dados(raiz / "inicio.dat");
    dados << "# terminals program fetch qt+fetch isql-fb (seconds, medians)\n";
    for (long n : tamanhos) {
        auto lado = [&](double Medida::*c) { return porRodada([&](auto& m, double) { return m.at(n).*c; }); };
        const double j = lado(&Medida::programa), b = lado(&Medida::busca), i = lado(&Medida::isql);
        const double kb = porRodada([&](auto& m, double) { return double(m.at(n).picoKb); });
        const double bpl = n ? porRodada([&](auto& m, double) {
            return double(m.at(n).picoKb - m.at(0).picoKb) * 1024.0 / double(n);
        }) : 0;
        saida << "| " << Milhar(n) << " | " << Segundos(j) << " | " << Segundos(b) << " | " << Segundos(i) << " | "
              << Fmt("%.2f", porRodada([&](auto& m, double) { return m.at(n).programa / m.at(n).busca; })) << " | "
              << Fmt("%.2f", porRodada([&](auto& m, double) { return m.at(n).programa / m.at(n).isql; })) << " | "
              << Fmt("%.1f MB", kb / 1024) << " | " << (n ? Fmt("%.0f bytes", bpl) : std::string("")) << " |\n";
        if (n)
            dados << n << " " << j << " " << b << " "
                  << porRodada([&](auto& m, double q) { return q + m.at(n).busca; }) << " " << i << "\n";
    }
    saida << "\nA minimal Qt Widgets window, spawn to mapped: " << Segundos(Mediana(qts)) << ".\n";
    saida << "A minimal Qt Widgets window with one label, spawn to mapped: " << Segundos(Mediana(qtsTexto))
          << ".\n\n";
    dados.close();

    // julgado false: a figure shown for reference, with no target to meet.
    struct Linha { std::string figura, medido, referencia, razao, alvo; bool ok; bool julgado = true; };
    std::vector<Linha> tabela;
    auto tem = [&](long n) { return std::find(tamanhos.begin(), tamanhos.end(), n) != tamanhos.end(); };
    if (tem(1000)) {
        const double r = porRodada([](auto& m, double q) { return m.at(1000).programa / (q + m.at(1000).busca); });
        tabela.push_back({"Fixed cost: start-up with 1,000 terminals, against a minimal Qt window + the bare fetch",
                          Segundos(porRodada([](auto& m, double) { return m.at(1000).programa; })),
                          Segundos(porRodada([](auto& m, double q) { return q + m.at(1000).busca; })),
                          Fmt("%.2f", r), "≤ 1.1", r <= 1.1});
        // The same against a window that shows text: what is left is ours.
        const double rt =
            porRodadaCom(qtsTexto, [](auto& m, double q) { return m.at(1000).programa / (q + m.at(1000).busca); });
        tabela.push_back({"Fixed cost, against a minimal Qt window with one label + the bare fetch",
                          Segundos(porRodada([](auto& m, double) { return m.at(1000).programa; })),
                          Segundos(porRodadaCom(qtsTexto, [](auto& m, double q) { return q + m.at(1000).busca; })),
                          Fmt("%.2f", rt), "(for reference)", true, false});
    }
    for (long n : tamanhos) {
        if (n < 100000) continue;
        const std::string t = Milhar(n) + " terminals";
        const double rb = porRodada([&](auto& m, double) { return m.at(n).programa / m.at(n).busca; });
        const double ri = porRodada([&](auto& m, double) { return m.at(n).programa / m.at(n).isql; });
        const double j = porRodada([&](auto& m, double) { return m.at(n).programa; });
        tabela.push_back({"Start-up with " + t + ", against the bare fetch", Segundos(j),
                          Segundos(porRodada([&](auto& m, double) { return m.at(n).busca; })), Fmt("%.2f", rb),
                          "≤ 1.2", rb <= 1.2});
        tabela.push_back({"Start-up with " + t + ", against isql-fb", Segundos(j),
                          Segundos(porRodada([&](auto& m, double) { return m.at(n).isql; })), Fmt("%.2f", ri),
                          "≤ 0.6", ri <= 0.6});
        // Per row: the growth from the empty list, the program's beyond
        // the fetch's against the fetch's.
        auto alemPorLinha = [&](auto& m) {
            return ((m.at(n).programa - m.at(0).programa) - (m.at(n).busca - m.at(0).busca)) / double(n);
        };
        auto buscaPorLinha = [&](auto& m) { return (m.at(n).busca - m.at(0).busca) / double(n); };
        const double rl = porRodada([&](auto& m, double) { return alemPorLinha(m) / buscaPorLinha(m); });
        tabela.push_back({"Per row beyond fetching (store, after-open pass), " + t + ", against fetching per row",
                          Us(porRodada([&](auto& m, double) { return alemPorLinha(m); })),
                          Us(porRodada([&](auto& m, double) { return buscaPorLinha(m); })), Fmt("%.2f", rl), "≤ 0.2",
                          rl <= 0.2});
        const double bpl = porRodada([&](auto& m, double) {
            return double(m.at(n).picoKb - m.at(0).picoKb) * 1024.0 / double(n);
        });
        tabela.push_back({"Memory: peak RSS with " + t + " minus the empty list, per row", Fmt("%.0f bytes", bpl), "",
                          "", "≤ 250 bytes", bpl <= 250});
    }
    const double rp = med("passagem", 2);
    tabela.push_back({"After-open pass per row, against fetching per row (in-process, " + Milhar(o.interno) + ")",
                      Us(med("passagem", 0)), Us(med("passagem", 1)), Fmt("%.2f", rp), "≤ 0.3", rp <= 0.3});
    const double rr = med("remocao", 2);
    tabela.push_back({"Removal with its journal entry on a " + Milhar(o.interno) +
                          "-row list, against 2 × the three statements alone + the entry's two fsyncs (" +
                          Fmt("%.2f ms", med("remocao-base", 0) * 1e3) + " + " +
                          Fmt("%.2f ms", med("remocao-base", 1) * 1e3) + ")",
                      Fmt("%.2f ms", med("remocao", 0) * 1e3), Fmt("%.2f ms", med("remocao", 1) * 1e3),
                      Fmt("%.2f", rr), "≤ 1.0", rr <= 1.0});
    const double rm = med("remocao-memoria", 2);
    if (!pares["remocao-memoria"].empty())
        tabela.push_back({"Memory: what a removal leaves behind (900 removals on a " + Milhar(o.interno) +
                              "-row list), against what its row holds in the list",
                          Fmt("%.0f bytes", med("remocao-memoria", 0)),
                          Fmt("%.0f bytes", med("remocao-memoria", 1)), Fmt("%.2f", rm), "≤ 1.0", rm <= 1.0});
    const double rpi = med("pintura", 2);
    tabela.push_back({"Painting a screenful, status drawing against none", Fmt("%.3f ms", med("pintura", 0) * 1e3),
                      Fmt("%.3f ms", med("pintura", 1) * 1e3), Fmt("%.2f", rpi), "≤ 1.5", rpi <= 1.5});
    const double rc = med("cifra", 2);
    tabela.push_back({"Cipher: deciphering throughput, against plain hex decode",
                      Fmt("%.1f MB/s", med("cifra", 0) / 1e6), Fmt("%.1f MB/s", med("cifra", 1) / 1e6),
                      Fmt("%.2f", rc), "≥ 0.5", rc >= 0.5});

    saida << "| Figure | Measured | Reference | Ratio | Target | Met |\n";
    saida << "|---|---:|---:|---:|---|---|\n";
    for (const Linha& l : tabela)
        saida << "| " << l.figura << " | " << l.medido << " | " << l.referencia << " | " << l.razao << " | "
              << l.alvo << " | " << (!l.julgado ? "–" : l.ok ? "yes" : "**no**") << " |\n";
    std::cout << saida.str();

    if (!o.grafico.empty()) {
        // Time against terminals on log axes: the program, its floor (a
        // minimal window plus the bare fetch) and isql-fb.
        const fs::path plot = raiz / "inicio.gp";
        std::ofstream gp(plot);
        gp << "set terminal pngcairo size 900,600 font 'DejaVu Sans,11'\n"
           << "set output '" << o.grafico << "'\n"
           << "set logscale xy\nset xrange [500:2000000]\nset grid xtics ytics mxtics mytics\n"
           << "set xlabel 'terminals'\nset ylabel 'seconds, spawn to window mapped (process run for the others)'\n"
           << "set key top left\nset format x '10^{%L}'\n"
           << "set title 'Start-up against the list (median of " << o.vezes << " runs)'\n"
           << "plot '" << (raiz / "inicio.dat").string() << "' using 1:2 with linespoints lw 2 pt 7 title 'Terminais', "
           << "'' using 1:4 with linespoints lw 2 pt 5 title 'floor: minimal Qt window + bare fetch', "
           << "'' using 1:3 with linespoints lw 1 pt 4 dt 2 title 'bare OO-API fetch', "
           << "'' using 1:5 with linespoints lw 2 pt 9 title 'isql-fb to /dev/null'\n";
        gp.close();
        Roda({"gnuplot", plot.string()}, {}, true);
        std::cout << "\nPlot: " << o.grafico << "\n";
    }
    if (o.pasta.empty()) fs::remove_all(raiz);
    return 0;
}

// What removals leave behind in memory: the window opened in this process
// on a copy of the database, a first round of removals to let every cache
// and pool reach its working size, then n more, each through the data set's
// Delete as the window's Yes runs it (statements, journal entry, the row out
// of the list and the grid). Prints "remocao-memoria <bytes a removal> <bytes
// a row holds in the list>", the second the records and the row index over
// the rows. Resident memory grows in pages, hence the many removals.
int MemoriaDasRemocoes(int argc, char** argv, const std::string& pasta, int n) {
    rtl::SetExeFileNameForTests(pasta + "/terminais");
    setenv("XDG_DATA_HOME", (pasta + "/dados").c_str(), 1);
    fs::create_directories(data::PastaDoDiario());
    vcl::Application.Initialize(argc, argv);
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateForm(forms::fTerminal);
    forms::fTerminal->show();
    QApplication::processEvents();
    data::TdmTerminal& dm = *data::dmTerminal;
    datasnap::TClientDataSet& cds = dm.cdsTerminal;
    const int total = cds.RecordCount();
    const double porLinha = double(cds.MemoryUsage()) / total;
    // Company 0's terminals (the builder's first two thirds), spread over
    // the list; each removal takes the row at that place, the next one on.
    const int primeiro = 1000, aquecimento = std::max(100, n / 9);
    if (total < primeiro + 2 * (aquecimento + n)) throw std::runtime_error("too few terminals for the removals");
    auto remove = [&](int i) {
        cds.SetRecNo(primeiro + 2 * i);
        if (dm.cdsTerminalTERM_EMPR_ID.AsInteger() != 0) throw std::runtime_error("not company 0's terminal");
        const int antes = cds.RecordCount();
        cds.Delete();
        QApplication::processEvents();
        if (cds.RecordCount() != antes - 1) throw std::runtime_error("the removal failed");
    };
    for (int i = 0; i < aquecimento; ++i) remove(i);
    const long antes = MemoriaKb("VmRSS");
    for (int i = 0; i < n; ++i) remove(aquecimento + i);
    const long depois = MemoriaKb("VmRSS");
    std::printf("remocao-memoria %.1f %.1f\n", double(depois - antes) * 1024.0 / n, porLinha);
    std::fflush(stdout);
    vcl::Application.Finalize();
    return 0;
}

}  // namespace
}  // namespace bench

// A command line it cannot take: status 2, as for an unknown argument.
struct ErroDeUso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int main(int argc, char** argv) {
    using namespace bench;
    const char* uso =
        "usage: terminais-bench [--vezes N] [--tamanhos N,N,...] [--interno N] [--pasta DIR] [--grafico FILE.png]\n"
        "                       [--programa PATH] [--demo PATH] [--isql PATH]\n";
    try {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
                std::cout << uso;
                return std::cout.flush() ? 0 : 1;
            }
        const std::string modo = argc > 1 ? argv[1] : "";
        if (modo == "interno" && (argc == 4 || argc == 5))
            return Interno(argc, argv, argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "");
        if (modo == "remocoes" && argc == 4) return MemoriaDasRemocoes(argc, argv, argv[2], std::atoi(argv[3]));
        const std::string eu = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::filesystem::path bin = std::filesystem::path(eu).parent_path();
        Opcoes o;
        o.demo = (bin / "terminais-demo").string();
        o.programa = (bin / "terminais").string();
        o.busca = (bin / "terminais-bench-busca").string();
        o.qt = (bin / "terminais-bench-qt").string();
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto valor = [&]() -> std::string {
                if (i + 1 >= argc) throw ErroDeUso(a + " needs a value");
                return argv[++i];
            };
            if (a == "--vezes") o.vezes = std::max(1, std::atoi(valor().c_str()));
            else if (a == "--tamanhos") {
                o.tamanhos.clear();
                std::istringstream in(valor());
                std::string t;
                while (std::getline(in, t, ',')) o.tamanhos.push_back(std::atol(t.c_str()));
            } else if (a == "--interno") o.interno = std::max(1000L, std::atol(valor().c_str()));
            else if (a == "--pasta") o.pasta = valor();
            else if (a == "--grafico") o.grafico = std::filesystem::absolute(valor()).string();
            else if (a == "--programa") o.programa = valor();
            else if (a == "--demo") o.demo = valor();
            else if (a == "--isql") o.isql = valor();
            else throw ErroDeUso("unknown argument " + a);
        }
        return Conduz(o, eu);
    } catch (const ErroDeUso& e) {
        std::cerr << "terminais-bench: " << e.what() << "\n" << uso;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "terminais-bench: " << e.what() << "\n";
        return 1;
    }
}
