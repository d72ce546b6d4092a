#include "app/PastaTrava.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

bool Absoluto(const char* caminho) { return caminho && caminho[0] == '/'; }

// The engine checks its folder the same way before it uses it.
bool PastaUsavel(const std::string& pasta) {
    struct stat st {};
    return ::stat(pasta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(pasta.c_str(), R_OK | W_OK | X_OK) == 0;
}

std::string Erro(const std::string& pasta, int codigo) { return pasta + ": " + std::strerror(codigo); }

std::string PastaPessoal(const LeAmbiente& ambiente) {
    const char* home = ambiente("HOME");
    if (Absoluto(home)) return home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && Absoluto(pw->pw_dir)) return pw->pw_dir;
    return {};
}

}  // namespace

bool PastaPrivada(const std::string& pasta, std::string& erro) {
    if (!Absoluto(pasta.c_str())) {
        erro = pasta + ": not an absolute path";
        return false;
    }
    // Parents first (a fresh account has no ~/.cache yet), each mode 700
    // when it is made here, as the base-directory rules ask.
    for (size_t i = pasta.find('/', 1); i != std::string::npos; i = pasta.find('/', i + 1)) {
        const std::string pai = pasta.substr(0, i);
        if (::mkdir(pai.c_str(), 0700) != 0 && errno != EEXIST) {
            erro = Erro(pai, errno);
            return false;
        }
    }
    if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) {
        erro = Erro(pasta, errno);
        return false;
    }
    // Only a real folder of our own: a link or someone else's folder could
    // let another user meddle with the engine's lock files.
    struct stat st {};
    if (::lstat(pasta.c_str(), &st) != 0) {
        erro = Erro(pasta, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        erro = pasta + ": not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        erro = pasta + ": belongs to another user";
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(pasta.c_str(), 0700) != 0) {
        erro = Erro(pasta, errno);
        return false;
    }
    return true;
}

std::string EscolhePastaTrava(const LeAmbiente& ambiente, const std::string& padrao, std::string& erro) {
    erro.clear();
    if (const char* trava = ambiente("FIREBIRD_LOCK"); trava && *trava) return {};
    if (PastaUsavel(padrao)) return {};

    std::string motivos;
    auto tenta = [&](const std::string& pasta) {
        std::string porque;
        if (PastaPrivada(pasta, porque)) return true;
        motivos += (motivos.empty() ? "" : "; ") + porque;
        return false;
    };
    // The runtime folder exists for the session and belongs to it alone;
    // it is never made here.
    if (const char* run = ambiente("XDG_RUNTIME_DIR"); Absoluto(run)) {
        struct stat st {};
        const std::string pasta = std::string(run) + "/terminais-firebird";
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && tenta(pasta)) return pasta;
    }
    std::string cache;
    if (const char* xdg = ambiente("XDG_CACHE_HOME"); Absoluto(xdg)) cache = xdg;
    else if (const std::string home = PastaPessoal(ambiente); !home.empty()) cache = home + "/.cache";
    if (!cache.empty()) {
        const std::string pasta = cache + "/terminais-firebird";
        if (tenta(pasta)) return pasta;
    } else {
        motivos += (motivos.empty() ? "" : "; ") + std::string("no home folder");
    }
    erro = motivos;
    return {};
}

void PreparaPastaTrava() {
    std::string erro;
    const std::string pasta = EscolhePastaTrava([](const char* nome) { return std::getenv(nome); },
                                                kPastaTravaPadrao, erro);
    if (!pasta.empty()) ::setenv("FIREBIRD_LOCK", pasta.c_str(), 1);
    else if (!erro.empty())
        std::fprintf(stderr, "terminais: no lock folder for the Firebird engine (%s)\n", erro.c_str());
}

}  // namespace app
