// Writes the version reader's seed images with the test suite's PE builder:
//   c++ -std=c++20 -I. tests/fuzz/make-pe-seeds.cpp -o /tmp/pe && /tmp/pe tests/fuzz/corpus/versao
#include <cstdio>
#include <string>

#include "tests/win/PeBuilder.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct Seed {
        const char* name;
        pebuilder::Options o;
    } seeds[] = {
        {"pe32.dll", {false, {1, 2, 3, 4}, false}},
        {"pe32plus.bpl", {true, {10, 0, 19041, 1}, false}},
        {"pe32-outros-tipos.exe", {false, {65535, 0, 255, 7}, true}},
        {"pe32plus-outros-tipos.dll", {true, {2, 5, 0, 123}, true}},
    };
    for (const Seed& s : seeds) {
        const auto bytes = pebuilder::Build(s.o);
        const std::string path = std::string(argv[1]) + "/" + s.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
