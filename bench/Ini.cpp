// terminais-bench-ini: the configuration reader's peak memory and time on
// an ordinary morvane.ini, on one of 3,000,000 sections (43 MB), on 1 GB of
// sections and on a sparse file of 1 GB of zero bytes. The two sections the
// program reads come last, so that every file is read to its end. Each file
// is read in a child of its own, the way the program's start reads it (the
// database key, the whole DBConfig section, the nine DBParam keys), and the
// child's peak resident memory is compared with its own before the reading.
//
// Given the program and the demo builder, it also times the real program's
// start (spawn to its window mapped, under Xvfb with openbox) on a dozen
// terminals with the ordinary morvane.ini and with the one of 3,000,000
// sections:
//   terminais-bench-ini [folder [terminais terminais-demo]]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/Tela.h"
#include "platform/rtl/Classes.h"
#include "platform/win/IniFiles.h"

namespace bench {

double Agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench

namespace {

long MemoriaKb(const char* campo) {
    std::ifstream in("/proc/self/status");
    std::string linha;
    const std::string chave = std::string(campo) + ":";
    while (std::getline(in, linha))
        if (linha.compare(0, chave.size(), chave) == 0) return std::atol(linha.c_str() + chave.size());
    return -1;
}

const char kFim[] =
    "[DBConfig]\r\nDriverName=Firebird\r\nDatabase=localhost:/srv/morvane/MORVANE.FDB\r\nUser_Name=SYSDBA\r\n"
    "Password=senha\r\n[DBParam]\r\nConnectionName=Morvane\r\nVendorLib=fbclient.dll\r\nConnected=True\r\n";

// n sections of one key before the program's two.
void Escreve(const std::string& arquivo, long secoes) {
    std::FILE* f = std::fopen(arquivo.c_str(), "wb");
    std::vector<char> buf(1 << 20);
    std::setvbuf(f, buf.data(), _IOFBF, buf.size());
    for (long i = 0; i < secoes; ++i) std::fprintf(f, "[S%ld]\r\nk=v\r\n", i);
    std::fputs(kFim, f);
    std::fclose(f);
}

struct Medida {
    double segundos;
    long picoKb, antesKb;
    bool achou;
};

Medida Mede(const std::string& arquivo) {
    int canal[2];
    if (::pipe(canal) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(canal[0]);
        Medida m{};
        m.antesKb = MemoriaKb("VmHWM");
        const auto t0 = std::chrono::steady_clock::now();
        const win::TIniFile ini(arquivo);
        const std::string banco = ini.ReadString("DBConfig", "DataBase", "");
        rtl::TStringList linhas;
        ini.ReadSectionValues("DBConfig", linhas);
        for (const char* chave : {"ConnectionName", "DriverName", "GetDriverFunc", "KeepConnection", "LibraryName",
                                  "LoadParamsOnConnect", "LoginPrompt", "VendorLib", "Connected"})
            (void)ini.ReadString("DBParam", chave, "");
        m.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.picoKb = MemoriaKb("VmHWM");
        m.achou = !banco.empty() && linhas.Count() == 4;
        (void)!::write(canal[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(canal[1]);
    Medida m{};
    if (::read(canal[0], &m, sizeof m) != sizeof m) m.segundos = -1;
    ::close(canal[0]);
    ::waitpid(pid, nullptr, 0);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::string pasta = argc > 1 ? argv[1] : fs::temp_directory_path().string() + "/terminais-bench-ini-" + std::to_string(::getpid());
    fs::create_directories(pasta);
    struct Caso {
        const char* nome;
        std::string arquivo;
        long secoes;  // -1: a sparse file of zeros
        long long bytes;
    } casos[] = {
        {"ordinary (2 sections)", pasta + "/comum.ini", 0, 0},
        {"3,000,000 sections", pasta + "/tres-milhoes.ini", 3'000'000, 0},
        {"1 GB of sections", pasta + "/um-giga.ini", 57'000'000, 0},
        {"1 GB of zero bytes (sparse)", pasta + "/zeros.ini", -1, 1LL << 30},
    };
    std::printf("| morvane.ini | size | read in | peak memory over the process's own |\n|---|---:|---:|---:|\n");
    for (Caso& c : casos) {
        if (c.secoes >= 0) {
            Escreve(c.arquivo, c.secoes);
        } else {
            const int fd = ::open(c.arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::ftruncate(fd, c.bytes) != 0) return 1;
            ::close(fd);
        }
        const auto tamanho = static_cast<double>(fs::file_size(c.arquivo));
        const Medida m = Mede(c.arquivo);
        std::printf("| %s%s | %.1f MB | %.3f s | %ld kB |\n", c.nome, c.secoes < 0 || m.achou ? "" : " (NOT READ)",
                    tamanho / 1e6, m.segundos, m.picoKb - m.antesKb);
        std::fflush(stdout);
        fs::remove(c.arquivo);
    }
    if (argc > 3) {
        // The window's start: the program beside each morvane.ini.
        const fs::path inicio = fs::path(pasta) / "inicio";
        fs::create_directories(inicio);
        const std::string banco = (inicio / "terminais.fdb").string();
        fs::remove(banco);
        if (std::system(("'" + std::string(argv[3]) + "' '" + banco + "' 12 >/dev/null").c_str()) != 0) return 1;
        fs::copy_file(argv[2], inicio / "terminais", fs::copy_options::overwrite_existing);
        const std::string ini = (inicio / "morvane.ini").string();
        const std::string config = "[DBConfig]\nDriverName=InterBase (Core Lab)\nDatabase=" + banco +
                                   "\nUser_Name=SYSDBA\nPassword=\nServerCharSet=WIN1252\n";
        std::printf("\n| morvane.ini | the window mapped after (median of 3) |\n|---|---:|\n");
        bench::Tela tela(inicio.string());
        for (long secoes : {0L, 3'000'000L}) {
            Escreve(ini, secoes);
            {
                // The program's own sections, in place of the benchmark's.
                std::string texto;
                {
                    std::ifstream in(ini, std::ios::binary);
                    texto.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
                texto.resize(texto.size() - (sizeof kFim - 1));
                std::ofstream(ini, std::ios::binary) << texto << config;
            }
            std::vector<double> vezes;
            for (int i = 0; i < 3; ++i) vezes.push_back(tela.Mede({(inicio / "terminais").string()}, "Terminais").mapeada);
            std::sort(vezes.begin(), vezes.end());
            std::printf("| %s (%.1f MB) | %.2f s |\n", secoes ? "3,000,000 sections" : "ordinary",
                        static_cast<double>(fs::file_size(ini)) / 1e6, vezes[1]);
            std::fflush(stdout);
        }
        fs::remove_all(inicio);
    }
    fs::remove(pasta);
    return 0;
}
