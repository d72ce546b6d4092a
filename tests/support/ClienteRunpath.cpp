// A library as vendors ship them: it loads a library of its own by a bare
// name, found by its RUNPATH ($ORIGIN/priv), as a client does with the ICU
// beside it. Loaded into a process (the suite preloads it into the
// program), its constructor makes that load at once and writes the outcome
// with the process's id to $TERMINAIS_MARCA_RUNPATH: a process that spoils
// its libraries' own searches (a dlopen of the executable's own, which
// would make the executable the caller of every load) makes it fail.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* Privada() { return dlopen("libterminais-cliente-priv.so", RTLD_NOW | RTLD_LOCAL); }

__attribute__((constructor)) void Marca() {
    const char* marca = std::getenv("TERMINAIS_MARCA_RUNPATH");
    if (!marca || !*marca) return;
    void* priv = Privada();
    const char* why = priv ? nullptr : dlerror();
    if (FILE* f = std::fopen(marca, "a")) {
        std::fprintf(f, "%ld %s\n", static_cast<long>(getpid()), priv ? "ok" : (why ? why : "dlopen failed"));
        std::fclose(f);
    }
}

}  // namespace
