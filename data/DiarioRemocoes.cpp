#include "data/DiarioRemocoes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/CodePage.h"


namespace data {

namespace {

// Firebird 3 takes 64 kB a statement and 32 kB a literal. A byte string
// longer than one piece, or one that would push its INSERT past the
// statement budget, goes in as empty and then a piece an UPDATE.
constexpr std::size_t kPeca = 16000;           // bytes: 32,000 hex digits
constexpr std::size_t kOrcamentoInsert = 48000;  // characters

// The removal's three tables, parent first, and how each finds the
// terminal's company 0 rows.
struct Tabela {
    const char* nome;
    const char* terminal;
    const char* empresa;
};
constexpr Tabela kTabelas[] = {
    {"TERMINAL", "TERM_ID", "TERM_EMPR_ID"},
    {"TERMINAL_CONF", "TRCF_TERM_ID", "TRCF_TERM_EMPR_ID"},
    {"TERMINAL_Z", "TERZ_TERM_ID", "TERZ_TERM_EMPR_ID"},
};

// A quoted identifier: any name, exactly.
std::string Nome(const std::string& nome) {
    std::string s = "\"";
    for (char c : nome) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + '"';
}

using Esquema = TEsquemasDiario::Tabela;

// A statement showed a column the schema read before does not know.
struct ColunaDesconhecida {
    std::string tabela, coluna;
};

std::map<std::string, Esquema> LeEsquemas(dbx::TSQLConnection& conexao) {
    std::map<std::string, Esquema> esquemas;
    dbx::TSQLQuery q;
    q.SQLConnection = &conexao;
    q.SQL = {
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME),",
        "       CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END,",
        "       (SELECT S.RDB$FIELD_POSITION",
        "          FROM RDB$RELATION_CONSTRAINTS RC",
        "          JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME",
        "         WHERE RC.RDB$RELATION_NAME = RF.RDB$RELATION_NAME",
        "           AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'",
        "           AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME)",
        "FROM RDB$RELATION_FIELDS RF",
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE",
        "WHERE RF.RDB$RELATION_NAME IN ('TERMINAL', 'TERMINAL_CONF', 'TERMINAL_Z')",
    };
    q.Open();
    std::map<std::string, std::map<int, std::string>> chaves;
    for (; !q.Eof(); q.Next()) {
        Esquema& e = esquemas[q.Fields(0).AsString()];
        const std::string coluna = q.Fields(1).AsString();
        e.computada[coluna] = q.Fields(2).AsInteger() != 0;
        if (!q.Fields(3).IsNull()) chaves[q.Fields(0).AsString()][q.Fields(3).AsInteger()] = coluna;
    }
    q.Close();
    for (auto& [tabela, colunas] : chaves)
        for (auto& [posicao, coluna] : colunas) esquemas[tabela].chave.push_back(coluna);
    return esquemas;
}

// The comment line's values: one line, whatever the configuration holds.
std::string UmaLinha(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

std::string Momento(std::time_t t, const char* formato) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, formato, &tm);
    return buf;
}

// One table's rows as statements, appended to the script.
void EscreveLinhas(dbx::TSQLConnection& conexao, const Tabela& t, const Esquema& esquema, int terminal,
                   std::string& roteiro) {
    dbx::TSQLQuery q;
    q.SQLConnection = &conexao;
    q.SQL = {std::string("SELECT * FROM ") + t.nome, std::string("WHERE ") + t.terminal + " = " +
                                                        rtl::IntToStr(terminal),
             std::string("AND ") + t.empresa + " = 0"};
    q.Open();
    std::vector<dbx::TSQLField*> colunas;
    std::string lista;
    for (int i = 0; i < q.FieldCount(); ++i) {
        dbx::TSQLField& f = q.Fields(i);
        const auto c = esquema.computada.find(f.FieldName());
        if (c == esquema.computada.end()) throw ColunaDesconhecida{t.nome, f.FieldName()};
        if (c->second) continue;   // computed: cannot be inserted
        lista += (colunas.empty() ? "" : ", ") + Nome(f.FieldName());
        colunas.push_back(&f);
    }
    const std::string tabela = Nome(t.nome);
    for (; !q.Eof(); q.Next()) {
        std::string insert = "INSERT INTO " + tabela + " (" + lista + ")\nVALUES (";
        struct Resto {
            dbx::TSQLField* campo;
            std::string bytes;
        };
        std::vector<Resto> restos;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            dbx::TSQLField& f = *colunas[i];
            if (i) insert += ", ";
            if (!f.IsNull() && f.IsByteString()) {
                std::string bytes = f.AsBytes();
                // A CHAR is padded again when assigned: its padding need not
                // be written.
                if (f.IsFixedChar()) bytes.erase(bytes.find_last_not_of(f.PadByte()) + 1);
                const std::size_t literal = 2 * bytes.size() + 16;
                if (bytes.size() > kPeca || insert.size() + literal > kOrcamentoInsert) {
                    insert += f.ByteStringLiteral({});
                    restos.push_back({&f, std::move(bytes)});
                    continue;
                }
                insert += f.ByteStringLiteral(bytes);
            } else {
                insert += f.AsSQLLiteral();
            }
        }
        roteiro += insert + ");\n";
        if (restos.empty()) continue;

        // The long values, a piece at a time, found again by the row's key.
        if (esquema.chave.empty())
            throw EDiario(std::string("A tabela ") + t.nome +
                          " n\xE3o tem chave prim\xE1ria para restaurar valores longos.");
        std::string onde;
        for (const std::string& k : esquema.chave) {
            dbx::TSQLField& f = q.FieldByName(k);
            onde += (onde.empty() ? " WHERE " : " AND ") + Nome(k) + " = " + f.AsSQLLiteral();
        }
        for (const Resto& r : restos) {
            const std::string c = Nome(r.campo->FieldName());
            const std::string_view bytes = r.bytes;
            for (std::size_t feito = 0; feito < bytes.size();) {
                const std::size_t fim = r.campo->PieceEnd(bytes, feito, kPeca);
                const std::string peca = r.campo->ByteStringLiteral(bytes.substr(feito, fim - feito));
                // A CHAR is padded to its length: keep what is written so
                // far, not the padding, before the next piece.
                const std::string ate =
                    r.campo->IsFixedChar()
                        ? "SUBSTRING(" + c + " FROM 1 FOR " + std::to_string(r.campo->CharLength(bytes.substr(0, feito))) + ")"
                        : c;
                roteiro += "UPDATE " + tabela + " SET " + c + " = " + ate + " || " + peca + onde + ";\n";
                feito = fim;
            }
        }
    }
    q.Close();
}

[[noreturn]] void Falha(const std::string& pasta, int erro) {
    throw EDiario("N\xE3o foi poss\xEDvel gravar o di\xE1rio da remo\xE7\xE3o em " + pasta + ": " +
                  win::SysErrorMessage(erro) + ".");
}

// mkdir -p, each missing folder mode 700.
void CriaPasta(const std::string& pasta) {
    for (std::size_t at = 1; at <= pasta.size(); ++at) {
        if (at < pasta.size() && pasta[at] != '/') continue;
        const std::string parte = pasta.substr(0, at);
        struct stat st{};
        if (stat(parte.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) Falha(pasta, ENOTDIR);
            continue;
        }
        if (errno != ENOENT || (mkdir(parte.c_str(), 0700) != 0 && errno != EEXIST)) Falha(pasta, errno);
    }
}

struct Descritor {
    int fd = -1;
    ~Descritor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string PastaDoDiario() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    std::string base = xdg && *xdg == '/' ? xdg : "";
    if (base.empty()) {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/terminais/removals";
}

std::string NomeDaEntrada(int terminal, std::time_t quando) {
    return Momento(quando, "%Y%m%d-%H%M%S") + "-terminal-" + std::to_string(terminal);
}

std::string RoteiroDeRestauracao(dbx::TSQLConnection& conexao, const TCabecalhoDiario& cab,
                                 TEsquemasDiario& esquemas) {
    const std::string cabecalho = "-- Terminais: removal of terminal " + std::to_string(cab.terminal) +
                                  " of company 0 from " + UmaLinha(cab.banco) + " at " +
                                  Momento(cab.quando, "%Y-%m-%d %H:%M:%S") + " by " + UmaLinha(cab.usuario) +
                                  ". isql-fb -i this file puts the rows back.\n"
                                  "SET NAMES WIN1252;\n"
                                  "SET BAIL ON;\n";
    for (bool lidoAgora = false;; lidoAgora = true) {
        if (lidoAgora || esquemas.tabelas.empty()) esquemas.tabelas = LeEsquemas(conexao);
        try {
            std::string roteiro = cabecalho;
            for (const Tabela& t : kTabelas) {
                const auto e = esquemas.tabelas.find(t.nome);
                if (e == esquemas.tabelas.end()) throw ColunaDesconhecida{t.nome, {}};
                EscreveLinhas(conexao, t, e->second, cab.terminal, roteiro);
            }
            return roteiro + "COMMIT;\n";
        } catch (const ColunaDesconhecida& c) {
            // The schema changed since it was read: read it again, once.
            if (!lidoAgora) continue;
            esquemas.tabelas.clear();
            throw EDiario("A tabela " + c.tabela + (c.coluna.empty() ? "" : " (coluna " + c.coluna + ")") +
                          " n\xE3o consta das tabelas do sistema.");
        }
    }
}

std::string GravaEntrada(const std::string& pasta, const std::string& base, const std::string& texto) {
    CriaPasta(pasta);
    std::string temporario = pasta + "/.entrada-XXXXXX";
    Descritor arquivo;
    arquivo.fd = mkstemp(temporario.data());   // mode 600
    if (arquivo.fd < 0) Falha(pasta, errno);
    const auto desiste = [&](int erro) {
        unlink(temporario.c_str());
        Falha(pasta, erro);
    };
    for (std::size_t feito = 0; feito < texto.size();) {
        const ssize_t n = write(arquivo.fd, texto.data() + feito, texto.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) desiste(n < 0 ? errno : ENOSPC);
        feito += static_cast<std::size_t>(n);
    }
    if (fsync(arquivo.fd) != 0) desiste(errno);
    const int fechou = close(arquivo.fd);
    arquivo.fd = -1;
    if (fechou != 0) desiste(errno);

    std::string destino;
    for (int n = 1;; ++n) {
        destino = pasta + "/" + base;
        if (n > 1) destino.append("-").append(std::to_string(n));
        destino += ".sql";
        // Never over an older entry: the rename fails where the name is
        // taken. A file system without that kind of rename gets a link,
        // which fails the same way.
        if (renameat2(AT_FDCWD, temporario.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) break;
        if (errno == EINVAL || errno == ENOSYS) {
            if (link(temporario.c_str(), destino.c_str()) == 0) {
                unlink(temporario.c_str());
                break;
            }
        }
        if (errno != EEXIST) desiste(errno);
    }

    Descritor dir;
    dir.fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0 || fsync(dir.fd) != 0) {
        const int erro = errno;
        ApagaEntrada(destino);
        Falha(pasta, erro);
    }
    return destino;
}

void ApagaEntrada(const std::string& caminho) {
    if (unlink(caminho.c_str()) != 0) return;
    const std::string pasta = caminho.substr(0, caminho.rfind('/'));
    Descritor dir;
    dir.fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd >= 0) fsync(dir.fd);
}

}  // namespace data
