/*
 * Carries out the journal's commands in a terminal: one lists the configured database's entries,
 * the other puts a single entry's rows back. Both set up a connection through Configura and
 * compare databases by the text BancoConfigurado gives, but only the undo opens it. The undo keeps
 * a strict order: check the state in the name, lock the file, read it, match terminal and
 * database, connect, restore, then rename. Output goes through Saida, which remembers a failed
 * write until Fim turns it into the exit status.
 */
#include "app/Remocoes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/PastaTrava.h"
#include "data/DesfazRemocao.h"
#include "data/DiarioRemocoes.h"
#include "data/udmterminal.h"
#include "funcoes/Funcoes.h"
#include "platform/dbx/SqlExpr.h"
#include "platform/win/CodePage.h"
#include "platform/win/IniFiles.h"

namespace app {

namespace {

using rtl::AnsiString;

// The system's 8-bit text as the terminal takes it (UTF-8). The program's
// own texts here are UTF-8 already, as --help's.
std::string Utf8(std::string_view ansi) {
    std::string s;
    // Each UTF-16 unit is encoded alone, in one to three bytes, so surrogate pairs are not joined.
    for (char16_t c : win::AnsiToUtf16(ansi)) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example é, U+00E9, gives C3 (C0 with the top bits, 3) and then A9 (80 with the
            // low six bits, 29).
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// And back, for what the operator types at the login prompt.
std::string Ansi(const std::string& utf8) {
    std::u16string u;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the sequence's length: C3 shifted right by 5 is 6, so two
        // bytes. A byte that fits no pattern counts as one character with its own value.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = E9. The size test keeps a sequence cut off
        // at the end from reading past the text.
        for (int k = 1; k < n && i + k < utf8.size(); ++k) v = (v << 6) | (utf8[i + k] & 0x3F);
        i += n;
        // A value above FFFF does not fit one UTF-16 unit, so it becomes a question mark.
        u += v > 0xFFFF ? u'?' : static_cast<char16_t>(v);
    }
    return win::Utf16ToAnsiNoBestFit(u);
}

// The part after the last slash, or the whole text when there is none. Desfaz also uses its length
// to cut the folder, slash included, off a path.
std::string Nome(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// Holds the two streams without owning them: neither is closed here.
class Saida {
public:
    Saida(std::FILE* saida, std::FILE* erros) : saida_(saida), erros_(erros) {}
    // The write comes before ok_ in the test, so later texts are still tried after a failure, and
    // one failure is never forgotten.
    void Diz(const std::string& s) { ok_ = std::fputs(s.c_str(), saida_) >= 0 && ok_; }
    // Returns the status it is given, so that a caller can report and leave in one return
    // statement.
    int Erro(const std::string& s, int status = 1) {
        std::fprintf(erros_, "terminais: %s\n", s.c_str());
        std::fflush(erros_);
        return status;
    }
    // Call it last: a buffered write may fail only at this flush, and then a finished command
    // still ends with status 1.
    int Fim() {
        const bool ok = ok_ && std::fflush(saida_) == 0 && !std::ferror(saida_);
        if (ok) return 0;
        return Erro(std::strerror(errno));
    }

private:
    std::FILE* saida_;
    std::FILE* erros_;
    bool ok_ = true;
};

// The login prompt a LoginPrompt=True connection asks for, on the
// controlling terminal: the user (the configured one when left empty) and
// the password, not echoed. No terminal, no login.
bool PerguntaLogin(const AnsiString&, AnsiString& usuario, AnsiString& senha) {
    // Opened by name so that the questions reach the operator even when the standard streams are
    // redirected.
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
    struct Fecha {
        int fd;
        ~Fecha() { close(fd); }
    } fecha{tty};
    auto escreve = [&](const std::string& s) { return write(tty, s.data(), s.size()) == static_cast<ssize_t>(s.size()); };
    auto le = [&](std::string& linha) {
        linha.clear();
        char c;
        for (;;) {
            // One byte at a time, so that nothing after the line break is taken: a password typed
            // ahead is left for the next call.
            const ssize_t n = read(tty, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            // End of input counts as a failure, even after part of a line, and the login is then
            // refused.
            if (n <= 0) return false;
            if (c == '\n') return true;
            if (c != '\r') linha += c;
        }
    };
    std::string linha;
    if (!escreve("Usuário [" + Utf8(usuario) + "]: ") || !le(linha)) return false;
    if (!linha.empty()) usuario = Ansi(linha);
    termios antes{};
    const bool eco = tcgetattr(tty, &antes) == 0;
    if (eco) {
        termios sem = antes;
        sem.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // What was typed ahead stays: it is the password.
        tcsetattr(tty, TCSANOW, &sem);
    }
    // The result is kept instead of returned at once, because the echo must be switched back on
    // first, whether or not the line was read.
    const bool lida = escreve("Senha: ") && le(linha);
    if (eco) tcsetattr(tty, TCSANOW, &antes);
    // The operator's Enter was not echoed, so the cursor is still on the password's line.
    escreve("\n");
    if (!lida) return false;
    senha = Ansi(linha);
    return true;
}

// The database the configuration names, as a removal wrote it in the
// entry's header: the connection's Database line, read from the
// connections file when the connection loads its parameters from there.
AnsiString BancoConfigurado(const dbx::TSQLConnection& conexao) {
    if (!conexao.LoadParamsOnConnect) return conexao.Params.Values("Database");
    const win::TIniFile ini(dbx::TSQLConnection::ConnectionsFile());
    return ini.ReadString(conexao.ConnectionName(), "Database", "");
}

// The connection as the window makes it, or the reason it cannot be made.
bool Configura(dbx::TSQLConnection& conexao, Saida& out, int& status) {
    AnsiString arquivo;
    try {
        // There are two ways to fail: false, reported with the file's name from arquivo, and an
        // exception, reported with its own text. On success status is left as it was.
        if (data::TdmTerminal::ConfiguraComoAJanela(conexao, arquivo)) return true;
        status = out.Erro(Utf8(arquivo) + " não nomeia um banco (a linha Database= de [DBConfig]).");
    } catch (const std::exception& e) {
        status = out.Erro(Utf8(e.what()));
    }
    return false;
}

// Cuts at fixed positions, skipping the hyphen at 8, so a time of 142530 comes out as 14:25:30.
// The text must have the full 15 characters: substr throws when a start lies past the end.
std::string Momento(const std::string& m) {   // yyyymmdd-hhmmss
    return m.substr(0, 4) + "-" + m.substr(4, 2) + "-" + m.substr(6, 2) + " " + m.substr(9, 2) + ":" + m.substr(11, 2) +
           ":" + m.substr(13, 2);
}

int Lista(Saida& out) {
    // Set up only to learn which database is configured; the list never opens it, so it works
    // while another program holds the database.
    dbx::TSQLConnection conexao;
    int status = 1;
    if (!Configura(conexao, out, status)) return status;
    AnsiString banco;
    try {
        banco = BancoConfigurado(conexao);
    } catch (const std::exception& e) {
        return out.Erro(Utf8(e.what()));
    }
    const std::string pasta = data::PastaDoDiario();
    funcoes::TFuncoes cifra;
    int outros = 0, listadas = 0;
    std::string linhas;
    for (const data::TItemDiario& item : data::EntradasDoDiario(pasta)) {
        data::TEntradaLida e;
        std::string problema;
        // A refused entry becomes a line with its reason, so one damaged file does not end the
        // list.
        try {
            e = data::LeEntrada(data::LeArquivoEntrada(item.caminho));
        } catch (const data::ERecusa& r) {
            problema = Utf8(r.Message);
        }
        // An entry that could not be read has no known database, so it is listed whichever one it
        // belongs to.
        if (problema.empty() && e.banco != banco) {
            ++outros;
            continue;
        }
        ++listadas;
        // The moment and the terminal come from the contents when they were read, otherwise from
        // the file's name.
        std::string l = problema.empty() ? Utf8(e.quando) : Momento(item.nome.momento);
        l += "  terminal " + std::to_string(problema.empty() ? e.terminal : item.nome.terminal);
        if (problema.empty()) {
            AnsiString codigo;
            if (e.temCodigo) {
                // A code that cannot be deciphered costs only its own text; the rest of the line
                // is still shown.
                try {
                    cifra.Decifra(rtl::TrimView(e.codigo), codigo);
                    codigo = Utf8(codigo);
                } catch (const std::exception&) {
                    codigo = "(não decifrado)";
                }
            } else {
                codigo = "(nulo)";
            }
            l += "  código " + codigo + "  ";
            for (std::size_t i = 0; i < e.linhas.size(); ++i)
                l += (i ? ", " : "") + Utf8(e.linhas[i].first) + " " + std::to_string(e.linhas[i].second);
        }
        l += "  " + Utf8(Nome(item.caminho));
        // The state comes from the file's name, so it is shown for an unreadable entry too. A
        // pending one gets no mark.
        switch (item.nome.estado) {
            case data::TEstadoEntrada::Pendente: break;
            case data::TEstadoEntrada::Restaurada: l += "  (restaurada)"; break;
            case data::TEstadoEntrada::Desnecessaria: l += "  (desnecessária: o terminal não foi removido)"; break;
            case data::TEstadoEntrada::Incerta: l += "  (resultado da remoção desconhecido)"; break;
        }
        if (!problema.empty()) l += "  (ilegível: " + problema + ")";
        linhas += l + "\n";
    }
    out.Diz("Remoções de " + Utf8(banco) + " no diário " + Utf8(pasta) + ":\n");
    out.Diz(listadas ? linhas : "nenhuma\n");
    if (outros) out.Diz(std::to_string(outros) + (outros == 1 ? " entrada de outro banco não listada.\n"
                                                              : " entradas de outros bancos não listadas.\n"));
    return out.Fim();
}

// The embedded engine lets one process open a database file: the window
// (or isql-fb) holding it gives this text.
bool BancoEmUso(const std::exception& e) {
    // The exception is seen here only as a std::exception, so its text is all there is to go by.
    // When neither phrase is found, Desfaz shows the plain connection error.
    const std::string m = e.what();
    return m.find("already opened") != std::string::npos || m.find("incompatible with current") != std::string::npos;
}

int Desfaz(Saida& out, const std::string& argumento) {
    // A bare name is looked up in the journal's folder; anything with a slash is taken as a path,
    // so ./nome means the current folder.
    const std::string caminho =
        argumento.find('/') == std::string::npos ? data::PastaDoDiario() + "/" + argumento : argumento;
    const data::TNomeEntrada nome = data::LeNomeEntrada(Nome(caminho));
    if (nome.estado == data::TEstadoEntrada::Restaurada)
        return out.Erro(Utf8(caminho) + ": esta entrada já foi restaurada.");
    if (nome.estado == data::TEstadoEntrada::Desnecessaria)
        return out.Erro(Utf8(caminho) + ": esta entrada não é necessária (o terminal não foi removido).");
    if (nome.estado == data::TEstadoEntrada::Incerta)
        return out.Erro(Utf8(caminho) +
                        ": ainda não se sabe se esta remoção aconteceu; abra o programa com o banco ao alcance "
                        "para que ele a resolva, e veja terminais --removals.");

    // Held for the whole undo: the removal that writes an entry holds it
    // until its commit, and a second undo of the same entry waits for none.
    const int fd = open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A symbolic link in the last place fails here too, because of O_NOFOLLOW, and O_NONBLOCK
    // keeps a named pipe from blocking the open.
    if (fd < 0) {
        // The operator may have given the name an entry had before its undo. If the renamed file
        // is beside it, the answer says so instead of "no such file".
        if (errno == ENOENT) {
            const data::TNomeEntrada n = data::LeNomeEntrada(Nome(caminho));
            const std::string restaurada =
                caminho.substr(0, caminho.size() - Nome(caminho).size()) + data::NomeRestaurada(Nome(caminho));
            if (n.valido && access(restaurada.c_str(), F_OK) == 0)
                return out.Erro(Utf8(caminho) + ": esta entrada já foi restaurada (" + Utf8(Nome(restaurada)) + ").");
        }
        return out.Erro(Utf8(caminho) + ": " + std::strerror(errno));
    }
    // Closing the descriptor also gives up the lock, so this object must live until the entry has
    // been renamed.
    struct Fecha {
        int fd;
        ~Fecha() { close(fd); }
    } fecha{fd};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return out.Erro(Utf8(caminho) + ": a entrada está em uso por outro processo; tente de novo depois.");

    data::TEntradaLida e;
    try {
        // The file that is locked is the one read.
        e = data::LeEntrada(data::LeArquivoEntrada(fd, caminho));
    } catch (const data::ERecusa& r) {
        return out.Erro(Utf8(caminho) + ": não é uma entrada do diário como o programa a escreve (" + Utf8(r.Message) +
                        "); nada foi gravado.");
    }
    // The contents decide which terminal is restored, so a readable name must agree with them. A
    // name that is not valid has no number to compare.
    if (nome.valido && nome.terminal != e.terminal)
        return out.Erro(Utf8(caminho) + ": o nome diz terminal " + std::to_string(nome.terminal) +
                        ", mas a entrada é do terminal " + std::to_string(e.terminal) + "; nada foi gravado.");

    // main prepares the lock folder only after the commands have declined, so the undo does it
    // itself, before the engine is first used.
    PreparaPastaTrava();
    dbx::TSQLConnection conexao;
    int status = 1;
    if (!Configura(conexao, out, status)) return status;
    try {
        const AnsiString banco = BancoConfigurado(conexao);
        // The two Database lines are compared as text, so the same file written as another path
        // counts as another database.
        if (e.banco != banco)
            return out.Erro(Utf8(caminho) + ": a entrada é de outro banco (" + Utf8(e.banco) + "), não de " +
                            Utf8(banco) + "; nada foi gravado.");
    } catch (const std::exception& x) {
        return out.Erro(Utf8(x.what()));
    }

    // The handler is set for the whole program, so it is taken out again both after a successful
    // Open and in the catch.
    dbx::SetLoginPromptHandler(&PerguntaLogin);
    try {
        conexao.Open();
    } catch (const std::exception& x) {
        dbx::SetLoginPromptHandler({});
        if (BancoEmUso(x))
            return out.Erro("o banco " + Utf8(e.banco) +
                            " está aberto em outro programa (a janela do Terminais?): feche-o e rode este comando "
                            "de novo; nada foi gravado.");
        return out.Erro("não foi possível conectar a " + Utf8(e.banco) + ": " + Utf8(x.what()));
    }
    dbx::SetLoginPromptHandler({});

    try {
        // The messages below say that nothing was written, so this call must be all or nothing: an
        // exception after a commit would make them false.
        data::RestauraEntrada(conexao, e);
    } catch (const data::ERecusa& r) {
        return out.Erro(Utf8(caminho) + ": " + Utf8(r.Message) + "; nada foi gravado.");
    } catch (const std::exception& x) {
        return out.Erro(Utf8(caminho) + ": " + Utf8(x.what()) + "; nada foi gravado.");
    }

    std::string resumo;
    for (std::size_t i = 0; i < e.linhas.size(); ++i)
        resumo += (i ? ", " : "") + Utf8(e.linhas[i].first) + " " + std::to_string(e.linhas[i].second);
    // Said before the renaming, because the rows are back whatever becomes of the file.
    out.Diz("Terminal " + std::to_string(e.terminal) + " da empresa 0 restaurado em " + Utf8(e.banco) + " (" +
            resumo + "), da remoção de " + Utf8(e.quando) + ".\n");

    // Marked as restored: renamed, never deleted, never over another file.
    const std::string pasta = caminho.substr(0, caminho.size() - Nome(caminho).size());
    // The new name stays in the entry's own folder, so this is a plain rename within one file
    // system.
    const std::string destino = pasta + data::NomeRestaurada(Nome(caminho));
    if (renameat2(AT_FDCWD, caminho.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0) {
        // Kept now, since the writing in Fim may change errno before the message is built.
        const int erro = errno;
        // Brings out the summary ahead of the error. Its result is not needed: the status is 1
        // either way.
        out.Fim();
        return out.Erro("as linhas voltaram, mas a entrada não pôde ser marcada como restaurada (" +
                        Utf8(destino) + ": " + std::strerror(erro) + ").");
    }
    // Syncing the folder is what makes the new name last through a power cut. A failure here is
    // let pass, as the rows and the name are already in place.
    const int dir = open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    out.Diz("A entrada agora é " + Utf8(Nome(destino)) + ".\n");
    return out.Fim();
}

}  // namespace

// main asks RespondeLinhaComando first, so --help or --version anywhere in the arguments wins and
// no undo runs.
std::optional<int> RespondeDiario(int argc, char** argv, std::FILE* saida, std::FILE* erros) {
    Saida out(saida, erros);
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--removals") return Lista(out);
        if (a == "--undo") {
            // The next argument is taken as the entry whatever it looks like, so "--undo
            // --removals" looks for an entry named --removals.
            if (i + 1 >= argc || !*argv[i + 1])
                return out.Erro("--undo pede a entrada: terminais --undo ENTRADA (veja terminais --removals).", 2);
            return Desfaz(out, argv[i + 1]);
        }
        if (a.starts_with("--undo=")) {
            // The prefix --undo= is 7 characters long, so a size of 7 means that nothing follows
            // it.
            if (a.size() == 7) return out.Erro("--undo pede a entrada: terminais --undo ENTRADA.", 2);
            return Desfaz(out, std::string(a.substr(7)));
        }
    }
    return std::nullopt;
}

}  // namespace app
