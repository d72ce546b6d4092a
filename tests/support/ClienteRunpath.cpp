// A client library as a vendor ships one: it loads a library of its own by a
// bare name at the time of use, found by its RUNPATH ($ORIGIN/priv), as a
// client does with the ICU beside it. The attach works only if that load
// does, so a process that spoils its libraries' own searches fails it.
#include <dlfcn.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) void* fb_get_master_interface() {
    void* priv = dlopen("libterminais-cliente-priv.so", RTLD_NOW | RTLD_LOCAL);
    if (!priv) {
        const char* why = dlerror();
        std::fprintf(stderr, "cliente-runpath: %s\n", why ? why : "dlopen failed");
        return nullptr;
    }
    auto real = reinterpret_cast<void* (*)()>(dlsym(priv, "terminais_mestre_real"));
    return real ? real() : nullptr;
}
