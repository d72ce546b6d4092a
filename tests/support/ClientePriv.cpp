// The private library of ClienteRunpath.cpp, in its priv folder: found by
// its neighbour's RUNPATH, it only has to be there.
extern "C" __attribute__((visibility("default"))) int terminais_cliente_priv() { return 1; }
