// terminais-bench: speed and memory of the terminal list, each figure a
// ratio of two sides measured in the same run, the median of several runs,
// printed as a markdown table.
//
//   terminais-bench [--vezes N] [--linhas N] [--pasta DIR] [--demo PATH] [--isql PATH]
//
// Start-up is timed from outside, from the spawn of each process: the
// program's start-up (this executable's "janela" side, which runs the steps
// of app/main.cpp and reports the first paint of the grid's rows), isql-fb
// running the list's statement to /dev/null, and the bare fetch loop
// ("busca"). The other figures are timed inside one window ("interno").
#include "bench/Bench.h"
#include "data/udmterminal.h"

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
    long linhas = 100000;
    std::string pasta, demo, isql = "isql-fb";
};

int Conduz(const Opcoes& o, const std::string& eu) {
    fs::path raiz = o.pasta;
    if (raiz.empty()) {
        char modelo[] = "/tmp/terminais-bench.XXXXXX";
        if (!mkdtemp(modelo)) throw std::runtime_error("mkdtemp");
        raiz = modelo;
    }
    fs::create_directories(raiz);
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

    const std::vector<long> tamanhos = {0, 1000, o.linhas};
    std::map<long, fs::path> pastas;
    for (long n : tamanhos) {
        const fs::path p = raiz / ("t" + std::to_string(n));
        fs::create_directories(p);
        fs::remove(p / "terminais.fdb");
        Roda({o.demo, (p / "terminais.fdb").string(), std::to_string(n)}, {}, true);
        EscreveIni(p);
        pastas[n] = p;
    }

    struct Partida { std::vector<double> janela, isql, busca, razaoIsql, razaoBusca; };
    std::map<long, Partida> partida;
    std::vector<double> bytesPorLinha;
    auto umaRodada = [&](int r, bool conta) {
        std::map<long, long> pico;
        for (long n : tamanhos) {
            const std::string arquivo = (pastas[n] / "terminais.fdb").string();
            double j = 0, i = 0, b = 0;
            auto janela = [&] {
                const Execucao e = Roda({eu, "janela", pastas[n].string()}, "mostrada");
                std::istringstream in(e.saida.substr(e.saida.find("mostrada")));
                std::string palavra;
                long linhas = -1, mudadas = -1, kb = -1;
                in >> palavra >> linhas >> mudadas >> kb;
                if (linhas != n || mudadas != n)
                    throw std::runtime_error("start-up showed " + std::to_string(linhas) + " rows, " +
                                             std::to_string(mudadas) + " deciphered, of " + std::to_string(n));
                pico[n] = kb;
                j = e.marcador;
            };
            auto isql = [&] { i = Roda({o.isql, "-user", "SYSDBA", arquivo, "-i", script, "-o", "/dev/null"}, {}, true).total; };
            auto busca = [&] { b = Roda({eu, "busca", arquivo}, "linhas").total; };
            // The order turns from run to run: none of the three always
            // finds the file cache as the one before left it.
            switch (r % 3) {
            case 0: janela(); isql(); busca(); break;
            case 1: isql(); busca(); janela(); break;
            default: busca(); janela(); isql(); break;
            }
            if (!conta) continue;
            Partida& p = partida[n];
            p.janela.push_back(j);
            p.isql.push_back(i);
            p.busca.push_back(b);
            p.razaoIsql.push_back(j / i);
            p.razaoBusca.push_back(j / b);
        }
        if (conta && o.linhas > 0)
            bytesPorLinha.push_back(double(pico[o.linhas] - pico[0]) * 1024.0 / double(o.linhas));
    };
    umaRodada(0, false);   // warm-up: file cache, loader
    for (int r = 0; r < o.vezes; ++r) umaRodada(r, true);

    // The in-process figures on a copy of the large database (removals change it).
    const fs::path interno = raiz / "interno";
    fs::create_directories(interno);
    fs::copy_file(pastas[o.linhas] / "terminais.fdb", interno / "terminais.fdb", fs::copy_options::overwrite_existing);
    EscreveIni(interno);
    const Execucao ei = Roda({eu, "interno", interno.string(), std::to_string(o.vezes)});
    std::map<std::string, std::vector<std::pair<double, double>>> pares;
    {
        std::istringstream in(ei.saida);
        std::string chave;
        double a, b;
        while (in >> chave >> a >> b) pares[chave].push_back({a, b});
    }
    auto med = [&](const std::string& k, int lado) {
        std::vector<double> v;
        for (auto& p : pares[k]) v.push_back(lado == 0 ? p.first : lado == 1 ? p.second : p.first / p.second);
        return Mediana(v);
    };

    struct Linha { std::string figura, medido, referencia, razao, alvo; bool temAlvo; bool ok; };
    std::vector<Linha> tabela;
    auto sim = [](bool ok) { return ok ? "yes" : "**no**"; };
    for (long n : tamanhos) {
        Partida& p = partida[n];
        const bool grande = n == o.linhas;
        const double ri = Mediana(p.razaoIsql), rb = Mediana(p.razaoBusca);
        const std::string nome = "Start-up to list shown, " + Milhar(n) + " terminals";
        tabela.push_back({nome + ", against isql-fb", Fmt("%.3f s", Mediana(p.janela)), Fmt("%.3f s", Mediana(p.isql)),
                          Fmt("%.2f", ri), grande ? "≤ 0.7" : "", grande, ri <= 0.7});
        tabela.push_back({nome + ", against bare fetch", Fmt("%.3f s", Mediana(p.janela)), Fmt("%.3f s", Mediana(p.busca)),
                          Fmt("%.2f", rb), grande ? "≤ 1.5" : "", grande, rb <= 1.5});
    }
    const double bpl = Mediana(bytesPorLinha);
    tabela.push_back({"Memory: peak RSS, " + Milhar(o.linhas) + " terminals minus empty list, per row",
                      Fmt("%.0f bytes/row", bpl), "", "", "≤ 400 bytes/row", true, bpl <= 400});
    const double rp = med("passagem", 2);
    tabela.push_back({"After-open pass per row, against fetching per row", Fmt("%.3f µs", med("passagem", 0) * 1e6),
                      Fmt("%.3f µs", med("passagem", 1) * 1e6), Fmt("%.2f", rp), "≤ 0.3", true, rp <= 0.3});
    const double rr = med("remocao", 2);
    tabela.push_back({"Removal with its journal entry on a " + Milhar(o.linhas) +
                          "-row list, against 2 × the three statements alone + the entry's two fsyncs (" +
                          Fmt("%.2f ms", med("remocao-base", 0) * 1e3) + " + " +
                          Fmt("%.2f ms", med("remocao-base", 1) * 1e3) + ")",
                      Fmt("%.2f ms", med("remocao", 0) * 1e3), Fmt("%.2f ms", med("remocao", 1) * 1e3),
                      Fmt("%.2f", rr), "≤ 1.0", true, rr <= 1.0});
    const double rpi = med("pintura", 2);
    tabela.push_back({"Painting a screenful, status drawing against none", Fmt("%.3f ms", med("pintura", 0) * 1e3),
                      Fmt("%.3f ms", med("pintura", 1) * 1e3), Fmt("%.2f", rpi), "≤ 1.5", true, rpi <= 1.5});
    const double rc = med("cifra", 2);
    tabela.push_back({"Cipher: deciphering throughput, against plain hex decode",
                      Fmt("%.1f MB/s", med("cifra", 0) / 1e6), Fmt("%.1f MB/s", med("cifra", 1) / 1e6),
                      Fmt("%.2f", rc), "≥ 0.5", true, rc >= 0.5});

    std::cout << "Machine: " << Maquina() << "; median of " << o.vezes << " runs.\n\n";
    std::cout << "| Figure | Measured | Reference | Ratio | Target | Met |\n";
    std::cout << "|---|---:|---:|---:|---|---|\n";
    for (const Linha& l : tabela)
        std::cout << "| " << l.figura << " | " << l.medido << " | " << l.referencia << " | " << l.razao << " | "
                  << l.alvo << " | " << (l.temAlvo ? sim(l.ok) : "") << " |\n";
    if (o.pasta.empty()) fs::remove_all(raiz);
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    try {
        const std::string modo = argc > 1 ? argv[1] : "";
        if (modo == "janela" && argc == 3) return Janela(argc, argv, argv[2]);
        if (modo == "busca" && argc == 3) return Busca(argv[2]);
        if (modo == "interno" && (argc == 4 || argc == 5))
            return Interno(argc, argv, argv[2], std::atoi(argv[3]), argc == 5 ? argv[4] : "");
        const std::string eu = std::filesystem::read_symlink("/proc/self/exe").string();
        Opcoes o;
        o.demo = (std::filesystem::path(eu).parent_path() / "terminais-demo").string();
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto valor = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            if (a == "--vezes") o.vezes = std::max(1, std::atoi(valor().c_str()));
            else if (a == "--linhas") o.linhas = std::max(1000L, std::atol(valor().c_str()));
            else if (a == "--pasta") o.pasta = valor();
            else if (a == "--demo") o.demo = valor();
            else if (a == "--isql") o.isql = valor();
            else {
                std::cerr << "usage: terminais-bench [--vezes N] [--linhas N] [--pasta DIR] [--demo PATH] [--isql PATH]\n";
                return 2;
            }
        }
        return Conduz(o, eu);
    } catch (const std::exception& e) {
        std::cerr << "terminais-bench: " << e.what() << "\n";
        return 1;
    }
}
