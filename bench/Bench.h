#pragma once
// The benchmark suite of the terminal list: a driver that runs every side
// of every figure in the same run, and the in-process figures over one
// opened window.
#include <string>
#include <string_view>

namespace bench {

// Monotonic seconds.
double Agora();
// A line of this process's /proc/self/status in kB: "VmHWM" (peak resident
// memory) or "VmRSS" (resident now); -1 when missing.
long MemoriaKb(std::string_view campo);
// The terminal-list statement, the lines of the data module's query joined
// by line breaks.
std::string ComandoLista();
// Plain hexadecimal pairs to bytes: the cipher's reference.
std::string HexDecode(std::string_view s);

// so: one figure only (passagem, remocao, pintura, cifra), for profiling.
int Interno(int argc, char** argv, const std::string& pasta, int vezes, const std::string& so = {});

}  // namespace bench
