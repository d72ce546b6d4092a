// --version and --help answer on standard output and nothing else starts;
// every other argument is left to the program (--removals and --undo to the
// journal's commands).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/LinhaComando.h"
#include "app/Versao.h"

namespace {

// Runs app::RespondeLinhaComando in-process and checks both things it hands back: the optional
// exit code and the text written to the stream it is given. Roda builds an argument vector,
// captures that text through a temporary file and returns the pair. The table test compares the
// pair with the answer expected for each argument list, where an empty fim means the program
// should go on starting. The last test calls the function directly, because it needs a stream that
// refuses the data.
struct Resultado {
    std::optional<int> fim;
    std::string saida;
};

Resultado Roda(std::vector<std::string> args) {
    // The program name takes the argv[0] slot, so size() below is already the right argc:
    // {"--help"} gives 2. Insert before collecting pointers, since growing args afterwards would
    // leave argv dangling.
    args.insert(args.begin(), "terminais");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // Closes argv as main receives it; the null is not counted in argc.
    argv.push_back(nullptr);
    std::FILE* f = std::tmpfile();
    Resultado r;
    r.fim = app::RespondeLinhaComando(static_cast<int>(args.size()), argv.data(), f);
    // A stream switched from writing to reading needs a reposition between the two; this also
    // flushes the answer and returns to its start.
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.saida.append(buf, n);
    std::fclose(f);
    return r;
}

const std::string kVersao = std::string("terminais ") + TERMINAIS_VERSAO + "\n";

}  // namespace

TEST(LinhaComando, RespondeSoAosSeusDoisArgumentos) {
    enum Esperado { nada, versao, ajuda };
    const struct {
        std::vector<std::string> args;
        Esperado esperado;
    } casos[] = {
        {{}, nada},
        {{"--version"}, versao},
        {{"--help"}, ajuda},
        // The first of the two counts, wherever it stands.
        {{"--version", "--help"}, versao},
        {{"--help", "--version"}, ajuda},
        {{"-platform", "xcb", "--version"}, versao},
        // Anything else, near misses included, starts the program as before.
        {{"-platform", "offscreen"}, nada},
        {{"--versao"}, nada},
        {{"-version"}, nada},
        {{"--Version"}, nada},
        {{"--help=all"}, nada},
        {{"-h"}, nada},
        // The journal's two are answered elsewhere, after these.
        {{"--removals"}, nada},
        {{"--undo", "x.sql"}, nada},
        {{"--undo", "x.sql", "--help"}, ajuda},
        {{""}, nada},
    };
    for (const auto& c : casos) {
        std::string nome;
        for (const auto& a : c.args) nome += "[" + a + "]";
        SCOPED_TRACE(nome);
        const Resultado r = Roda(c.args);
        switch (c.esperado) {
            case nada:
                EXPECT_FALSE(r.fim.has_value());
                EXPECT_EQ(r.saida, "");
                break;
            case versao:
                ASSERT_TRUE(r.fim.has_value());
                EXPECT_EQ(*r.fim, 0);
                EXPECT_EQ(r.saida, kVersao);
                break;
            case ajuda:
                ASSERT_TRUE(r.fim.has_value());
                EXPECT_EQ(*r.fim, 0);
                EXPECT_EQ(r.saida.rfind("Uso: terminais [--help | --version | --removals | --undo ENTRADA]\n", 0), 0u)
                    << r.saida;
                EXPECT_NE(r.saida.find("  --removals "), std::string::npos);
                EXPECT_NE(r.saida.find("  --undo ENTRADA "), std::string::npos);
                EXPECT_NE(r.saida.find(std::string(TERMINAIS_PASTA_SUITE) + "/morvane.ini"), std::string::npos);
                EXPECT_NE(r.saida.find("--version"), std::string::npos);
                break;
        }
    }
}

TEST(LinhaComando, RespostaQueNaoSeGravaFalha) {
    // Opening /dev/full succeeds but writing to it fails for lack of space. As stdio buffers short
    // texts, the failure may show only on a flush, and the expected 1 covers that too.
    std::FILE* cheio = std::fopen("/dev/full", "w");
    ASSERT_NE(cheio, nullptr);
    std::string a0 = "terminais", a1 = "--help";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    EXPECT_EQ(app::RespondeLinhaComando(2, argv, cheio), std::optional<int>(1));
    std::fclose(cheio);
}
