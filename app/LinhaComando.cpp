/*
 * Picks one of two fixed texts from the arguments, writes it to the caller's stream and turns the
 * outcome into an exit status, or into no value so that main goes on.
 */
#include "app/LinhaComando.h"

#include <cerrno>
#include <cstring>

#include "app/Versao.h"

namespace app {

namespace {

// UTF-8: these go to a terminal, not to the 8-bit window texts.
constexpr char kAjuda[] =
    "Uso: terminais [--help | --version | --removals | --undo ENTRADA]\n"
    "\n"
    "Lista os terminais de ponto de venda gravados no banco do Morvane e exclui\n"
    "um deles. A configuração vem de morvane.ini, na pasta do executável\n"
    "(" TERMINAIS_PASTA_SUITE "/morvane.ini na instalação padrão).\n"
    "\n"
    "  --help           mostra esta ajuda e sai\n"
    "  --version        mostra o nome e a versão do programa e sai\n"
    "  --removals       lista as remoções guardadas no diário para o banco de\n"
    "                   morvane.ini, da mais antiga à mais nova, e sai\n"
    "  --undo ENTRADA   devolve ao banco o terminal de uma entrada do diário\n"
    "                   (um nome da lista de --removals ou um caminho), tudo\n"
    "                   ou nada, e marca a entrada como restaurada\n"
    "\n"
    "Manual: man terminais\n";

constexpr char kVersao[] = "terminais " TERMINAIS_VERSAO "\n";

}  // namespace

std::optional<int> RespondeLinhaComando(int argc, char** argv, std::FILE* saida) {
    const char* texto = nullptr;
    // Starts at 1 to skip the program's name and stops at the first match, so "--version --help"
    // prints the version.
    for (int i = 1; i < argc && !texto; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) texto = kAjuda;
        else if (std::strcmp(argv[i], "--version") == 0) texto = kVersao;
    }
    // No value differs from status 0: main tests whether there is one, and a 0 would end the
    // program.
    if (!texto) return std::nullopt;
    // A full disk or a closed pipe is a failed answer, as for any other
    // command-line tool.
    const bool escrito = std::fputs(texto, saida) >= 0;
    // The stream may hold the text in memory, so fputs can succeed and the real write fail only
    // here.
    const bool descarregado = std::fflush(saida) == 0;
    if (escrito && descarregado && !std::ferror(saida)) return 0;
    std::fprintf(stderr, "terminais: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace app
