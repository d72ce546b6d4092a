// The private library of ClienteRunpath.cpp, in its priv folder: it hands
// over the real client's master interface.
#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void* terminais_mestre_real() {
    void* fb = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!fb) return nullptr;
    auto get = reinterpret_cast<void* (*)()>(dlsym(fb, "fb_get_master_interface"));
    return get ? get() : nullptr;
}
