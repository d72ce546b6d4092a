#include "data/DiarioRemocoes.h"

#include <dirent.h>
#include <fcntl.h>
#include <ibase.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <tuple>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/CodePage.h"

namespace data {

namespace {

// Firebird 3 takes 64 kB a statement and 32 kB a literal. A byte string
// longer than one piece, or one that would push its INSERT past the
// statement budget, goes in as empty and then a piece an UPDATE.
constexpr std::size_t kPeca = 16000;           // bytes: 32,000 hex digits
// Tested before each byte string only; the other values go in unmeasured, and the distance to 64
// kB is the room they have.
constexpr std::size_t kOrcamentoInsert = 48000;  // characters

using Base = TTabelaDoTerminal;
constexpr const auto& kTabelas = kTabelasDoTerminal;

using Esquema = TEsquemasDiario::Tabela;

// A statement showed a column (or a table) the schema read before does not know.
struct ColunaDesconhecida {
    // An empty coluna means the whole table was missing. Thrown and caught within this file:
    // RoteiroDeRestauracao answers it with a new read or an EDiario.
    std::string tabela, coluna;
};

// A name as the database's dialect takes it: double-quoted (any name,
// exactly) in dialect 3; bare in dialect 1, where double quotes make a
// string, and so only a name that needs no quotes.
std::string Nome(const std::string& nome, int dialeto) {
    if (dialeto == 1) {
        bool simples = !nome.empty() && nome[0] >= 'A' && nome[0] <= 'Z';
        for (char c : nome)
            simples = simples && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
        if (!simples)
            throw EDiario("O banco \xE9 de dialeto 1, onde o nome " + nome +
                          " n\xE3o pode ser escrito sem aspas; a remo\xE7\xE3o n\xE3o pode ser desfeita.");
        return nome;
    }
    std::string s = "\"";
    for (char c : nome) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + '"';
}

// A value's literal for the database's dialect. Dialect 1 has no DATE or
// TIME literal and reads a long integer as a double: such values go as text,
// which the column converts exactly.
std::string Literal(const dbx::TSQLField& f, int dialeto) {
    std::string s = f.AsSQLLiteral();
    if (dialeto != 1 || f.IsNull()) return s;
    if (s.starts_with("DATE '")) return s.substr(5);
    if (s.starts_with("TIME '")) return s.substr(5);
    if (s.starts_with("TIMESTAMP '")) return s.substr(10);
    if (f.DataType() == dbx::TFieldType::ftLargeint || f.DataType() == dbx::TFieldType::ftFMTBcd) return "'" + s + "'";
    return s;
}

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
        "           AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME),",
        "       CASE WHEN F.RDB$FIELD_TYPE = 261 AND F.RDB$FIELD_SUB_TYPE < 0 THEN 1 ELSE 0 END",
        "FROM RDB$RELATION_FIELDS RF",
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE",
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME",
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0",
    };
    q.Open();
    std::map<std::string, std::map<int, std::string>> chaves;
    for (; !q.Eof(); q.Next()) {
        Esquema& e = esquemas[q.Fields(0).AsString()];
        const std::string coluna = q.Fields(1).AsString();
        e.computada[coluna] = q.Fields(2).AsInteger() != 0;
        if (!q.Fields(3).IsNull()) chaves[q.Fields(0).AsString()][q.Fields(3).AsInteger()] = coluna;
        if (q.Fields(4).AsInteger() != 0) e.negativa.insert(coluna);
    }
    q.Close();
    for (auto& [tabela, colunas] : chaves)
        for (auto& [posicao, coluna] : colunas) esquemas[tabela].chave.push_back(coluna);
    return esquemas;
}

int LeDialeto(dbx::TSQLConnection& conexao) {
    dbx::TSQLQuery q;
    q.SQLConnection = &conexao;
    q.SQL = {"SELECT MON$SQL_DIALECT FROM MON$DATABASE"};
    q.Open();
    const int d = q.Eof() ? 3 : q.Fields(0).AsInteger();
    q.Close();
    return d;
}

// A foreign key: the child's columns that reference the parent's, and what
// deleting a parent row does to the child's rows.
struct Referencia {
    std::string nome, filha, mae, regra;
    std::vector<std::string> colunasFilha, colunasMae;
};

}  // namespace

// The foreign keys, as last read.
struct TChavesDiario {
    std::vector<Referencia> referencias;
};

namespace {

// Every foreign key of the database and every active trigger of the
// user's tables, as the removal's transaction sees them: a rule added while
// the program is open still counts.
struct Regras {
    std::vector<Referencia> referencias;
    struct Gatilho {
        std::string nome, tabela;
        int acoes = 0;   // 1 insert, 2 update, 4 delete
    };
    std::vector<Gatilho> gatilhos;
};

// Firebird's trigger type: the phase in the low bit of type + 1, then up to
// three actions two bits each (1 insert, 2 update, 3 delete).
int Acoes(int tipo) {
    int acoes = 0;
    for (int slot = 1; slot <= 3; ++slot) {
        const int a = ((tipo + 1) >> (slot * 2 - 1)) & 3;
        if (a) acoes |= 1 << (a - 1);
    }
    return acoes;
}

// The foreign keys' columns cost more to read than everything else of an
// entry: they are kept, and read again when the keys' names, rules or
// indexes (made anew whenever a key is) are no longer those they were read
// with. The triggers are read every time, with those names, by a statement
// kept prepared: preparing it cost more than reading its rows.
Regras LeRegras(dbx::TSQLConnection& conexao, TEsquemasDiario& esquemas) {
    Regras r;
    std::string marca;
    {
        if (!esquemas.regras) {
            esquemas.regras = std::make_shared<dbx::TSQLQuery>();
            esquemas.regras->KeepPrepared = true;
        }
        dbx::TSQLQuery& q = *esquemas.regras;
        // Closed on every way out: an open cursor would be the next removal's.
        struct Fecha {
            dbx::TSQLQuery& q;
            ~Fecha() {
                try { q.Close(); } catch (...) {}
            }
        } fecha{q};
        q.SQLConnection = &conexao;
        q.SQL = {
            "SELECT 0, TRIM(R.RDB$CONSTRAINT_NAME), TRIM(R.RDB$DELETE_RULE), TRIM(C.RDB$INDEX_NAME),",
            "       TRIM(C.RDB$RELATION_NAME), TRIM(R.RDB$CONST_NAME_UQ), 0",
            "FROM RDB$REF_CONSTRAINTS R",
            "JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME",
            "UNION ALL",
            "SELECT 1, TRIM(T.RDB$TRIGGER_NAME), TRIM(T.RDB$RELATION_NAME), '', '', '', T.RDB$TRIGGER_TYPE",
            "FROM RDB$TRIGGERS T",
            "WHERE T.RDB$RELATION_NAME IS NOT NULL AND COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0",
            "  AND COALESCE(T.RDB$TRIGGER_INACTIVE, 0) = 0",   // a CHECK's triggers are flagged 3
        };
        q.Open();
        for (; !q.Eof(); q.Next()) {
            if (q.Fields(0).AsInteger() == 1) {
                r.gatilhos.push_back({q.Fields(1).AsString(), q.Fields(2).AsString(), Acoes(q.Fields(6).AsInteger())});
                continue;
            }
            for (int i = 1; i <= 5; ++i) marca += q.Fields(i).AsString() + (i < 5 ? " " : "\n");
        }
        q.Close();
    }
    std::sort(r.gatilhos.begin(), r.gatilhos.end(), [](const Regras::Gatilho& a, const Regras::Gatilho& b) {
        return std::tie(a.tabela, a.nome) < std::tie(b.tabela, b.nome);
    });
    if (!esquemas.chaves || marca != esquemas.marcaChaves) {
        auto chaves = std::make_shared<TChavesDiario>();
        dbx::TSQLQuery q;
        q.SQLConnection = &conexao;
        q.SQL = {
            "SELECT TRIM(R.RDB$CONSTRAINT_NAME), TRIM(CF.RDB$RELATION_NAME), TRIM(CM.RDB$RELATION_NAME),",
            "       TRIM(R.RDB$DELETE_RULE), TRIM(SF.RDB$FIELD_NAME), TRIM(SM.RDB$FIELD_NAME)",
            "FROM RDB$REF_CONSTRAINTS R",
            "JOIN RDB$RELATION_CONSTRAINTS CF ON CF.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME",
            "JOIN RDB$RELATION_CONSTRAINTS CM ON CM.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ",
            "JOIN RDB$INDEX_SEGMENTS SF ON SF.RDB$INDEX_NAME = CF.RDB$INDEX_NAME",
            "JOIN RDB$INDEX_SEGMENTS SM ON SM.RDB$INDEX_NAME = CM.RDB$INDEX_NAME",
            "                          AND SM.RDB$FIELD_POSITION = SF.RDB$FIELD_POSITION",
            "ORDER BY 1, SF.RDB$FIELD_POSITION",
        };
        q.Open();
        for (; !q.Eof(); q.Next()) {
            auto& refs = chaves->referencias;
            const std::string nome = q.Fields(0).AsString();
            if (refs.empty() || refs.back().nome != nome)
                refs.push_back({nome, q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(), {}, {}});
            refs.back().colunasFilha.push_back(q.Fields(4).AsString());
            refs.back().colunasMae.push_back(q.Fields(5).AsString());
        }
        q.Close();
        esquemas.chaves = std::move(chaves);
        esquemas.marcaChaves = marca;
    }
    r.referencias = esquemas.chaves->referencias;
    return r;
}

// The comment line's values: one line, whatever the configuration holds.
std::string UmaLinha(std::string s) {
    // A line break in a value would end the "--" comment and leave the rest to run as SQL. The
    // cast keeps accented letters: as signed char, bytes from 0x80 up are negative and would all
    // become '?'.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

std::string Momento(std::time_t t, const char* formato) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The longer of the two formats used gives 19 characters. A format whose text does not fit in
    // 32 bytes would leave buf undefined.
    char buf[32];
    std::strftime(buf, sizeof buf, formato, &tm);
    return buf;
}

// A row read before the deletes: where it is in its table (its db_key,
// valid inside the removal's transaction), the literals of the columns its
// relatives are found by, and the statements that put it back.
struct Linha {
    std::string tabela, dbkey;
    std::map<std::string, std::string> literais;
    std::string texto;
};

struct Leitor {
    dbx::TSQLConnection& conexao;
    TEsquemasDiario& esquemas;
    // Per table, the columns whose literals are kept (keys, referenced ones).
    std::map<std::string, std::set<std::string>> guardadas;

    const Esquema& EsquemaDe(const std::string& tabela) {
        const auto e = esquemas.tabelas.find(tabela);
        if (e == esquemas.tabelas.end()) throw ColunaDesconhecida{tabela, {}};
        return e->second;
    }

    std::string Onde(const Esquema& esquema, const std::string& tabela, const std::map<std::string, std::string>& lit) {
        if (esquema.chave.empty())
            throw EDiario("A tabela " + tabela + " n\xE3o tem chave prim\xE1ria para restaurar suas linhas.");
        std::string onde;
        for (const std::string& k : esquema.chave)
            onde += (onde.empty() ? " WHERE " : " AND ") + Nome(k, esquemas.dialeto) + " = " + lit.at(k);
        return onde;
    }

    // The rows of the table that the condition picks; with escreve, the
    // statements that put each back.
    std::vector<Linha> Le(const std::string& tabela, const std::string& condicao, bool escreve);
};

std::vector<Linha> Leitor::Le(const std::string& nomeTabela, const std::string& condicao, bool escreve) {
    const int d = esquemas.dialeto;
    const Esquema& esquema = EsquemaDe(nomeTabela);
    const std::string tabela = Nome(nomeTabela, d);
    std::set<std::string> guarda = guardadas[nomeTabela];
    guarda.insert(esquema.chave.begin(), esquema.chave.end());

    dbx::TSQLQuery q;
    q.SQLConnection = &conexao;
    q.SQL = {"SELECT T.RDB$DB_KEY, T.* FROM " + tabela + " T", "WHERE " + condicao};
    q.Open();
    std::vector<dbx::TSQLField*> colunas;
    std::string lista;
    for (int i = 1; i < q.FieldCount(); ++i) {
        dbx::TSQLField& f = q.Fields(i);
        const auto c = esquema.computada.find(f.FieldName());
        if (c == esquema.computada.end()) throw ColunaDesconhecida{nomeTabela, f.FieldName()};
        if (c->second) continue;   // computed: cannot be inserted
        lista += (colunas.empty() ? "" : ", ") + Nome(f.FieldName(), d);
        colunas.push_back(&f);
    }
    std::vector<Linha> linhas;
    for (; !q.Eof(); q.Next()) {
        Linha linha{nomeTabela, q.Fields(0).AsBytes(), {}, {}};
        for (dbx::TSQLField* f : colunas)
            if (guarda.count(f->FieldName())) linha.literais[f->FieldName()] = Literal(*f, d);
        if (!escreve) {
            linhas.push_back(std::move(linha));
            continue;
        }
        struct Resto {
            dbx::TSQLField* campo;
            std::string bytes;
        };
        std::vector<Resto> restos, restosNegativos;
        std::vector<std::string> variaveis;   // the block's V1, V2, ...: their first pieces
        std::size_t tamanho = 0;
        std::string valores = "VALUES (";
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            dbx::TSQLField& f = *colunas[i];
            if (i) valores += ", ";
            if (!f.IsNull() && esquema.negativa.count(f.FieldName())) {
                // No literal converts to a user-defined sub-type: through a
                // binary variable, which is assigned byte for byte.
                std::string bytes = f.AsBytes();
                const std::size_t literal = 2 * bytes.size() + 48;
                if (bytes.size() > kPeca || valores.size() + tamanho + literal > kOrcamentoInsert) {
                    variaveis.push_back(f.ByteStringLiteral({}));
                    restosNegativos.push_back({&f, std::move(bytes)});
                } else {
                    variaveis.push_back(f.ByteStringLiteral(bytes));
                }
                tamanho += variaveis.back().size() + 48;
                valores += ":V" + std::to_string(variaveis.size());
                continue;
            }
            if (!f.IsNull() && f.IsByteString()) {
                std::string bytes = f.AsBytes();
                // A CHAR is padded again when assigned: its padding need not
                // be written.
                if (f.IsFixedChar()) bytes.erase(bytes.find_last_not_of(f.PadByte()) + 1);
                const std::size_t literal = 2 * bytes.size() + 16;
                if (bytes.size() > kPeca || valores.size() + tamanho + literal > kOrcamentoInsert) {
                    valores += f.ByteStringLiteral({});
                    restos.push_back({&f, std::move(bytes)});
                    continue;
                }
                valores += f.ByteStringLiteral(bytes);
            } else {
                valores += Literal(f, d);
            }
        }
        valores += ")";
        const std::string insert = "INSERT INTO " + tabela + " (" + lista + ")";
        std::string& texto = linha.texto;
        if (variaveis.empty()) {
            texto = insert + "\n" + valores + ";\n";
        } else {
            texto = "SET TERM ^ ;\nEXECUTE BLOCK AS ";
            for (std::size_t k = 0; k < variaveis.size(); ++k)
                texto += "DECLARE V" + std::to_string(k + 1) + " BLOB SUB_TYPE 0 = " + variaveis[k] + "; ";
            texto += "BEGIN " + insert + " " + valores + "; END^\n";
        }
        if (!restos.empty() || !restosNegativos.empty()) {
            // The long values, a piece at a time, found again by the row's key.
            std::map<std::string, std::string> chave;
            for (const std::string& k : esquema.chave) chave[k] = Literal(q.FieldByName(k), d);
            const std::string onde = Onde(esquema, nomeTabela, chave);
            for (const Resto& r : restosNegativos) {
                const std::string c = Nome(r.campo->FieldName(), d);
                for (std::size_t feito = 0; feito < r.bytes.size(); feito += kPeca) {
                    const std::string peca =
                        r.campo->ByteStringLiteral(std::string_view(r.bytes).substr(feito, kPeca));
                    texto += "EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = " + peca + "; BEGIN UPDATE " + tabela +
                             " SET " + c + " = " + c + " || :V1" + onde + "; END^\n";
                }
            }
            if (!variaveis.empty()) texto += "SET TERM ; ^\n";
            for (const Resto& r : restos) {
                const std::string c = Nome(r.campo->FieldName(), d);
                const std::string_view bytes = r.bytes;
                for (std::size_t feito = 0; feito < bytes.size();) {
                    const std::size_t fim = r.campo->PieceEnd(bytes, feito, kPeca);
                    const std::string peca = r.campo->ByteStringLiteral(bytes.substr(feito, fim - feito));
                    // A CHAR is padded to its length: keep what is written so
                    // far, not the padding, before the next piece.
                    const std::string ate =
                        r.campo->IsFixedChar()
                            ? "SUBSTRING(" + c + " FROM 1 FOR " +
                                  std::to_string(r.campo->CharLength(bytes.substr(0, feito))) + ")"
                            : c;
                    texto += "UPDATE " + tabela + " SET " + c + " = " + ate + " || " + peca + onde + ";\n";
                    feito = fim;
                }
            }
        } else if (!variaveis.empty()) {
            texto += "SET TERM ; ^\n";
        }
        linhas.push_back(std::move(linha));
    }
    q.Close();
    return linhas;
}

std::string CondicaoBase(const Base& t, int terminal) {
    return std::string(t.terminal) + " = " + std::to_string(terminal) + " AND " + t.empresa + " = 0";
}

// A row a SET NULL or SET DEFAULT rule changes: its key, and the columns
// with what they held.
struct Volta {
    std::string tabela, onde;
    std::vector<std::pair<std::string, std::string>> colunas;
};

std::string Roteiro(Leitor& leitor, const Regras& regras, const TCabecalhoDiario& cab) {
    const int d = leitor.esquemas.dialeto;
    // What each table's rows must keep to find their relatives.
    for (const Referencia& r : regras.referencias) {
        if (r.regra != "CASCADE" && r.regra != "SET NULL" && r.regra != "SET DEFAULT") continue;
        leitor.guardadas[r.mae].insert(r.colunasMae.begin(), r.colunasMae.end());
        leitor.guardadas[r.filha].insert(r.colunasFilha.begin(), r.colunasFilha.end());
    }

    std::vector<Linha> levadas;                  // every row the removal deletes, in the order found
    std::set<std::pair<std::string, std::string>> vistas;   // (table, db_key)
    std::map<std::pair<std::string, std::string>, Volta> voltas;
    std::vector<std::pair<std::string, std::string>> ordemVoltas;
    std::deque<std::size_t> fila;
    const auto leva = [&](std::vector<Linha>&& linhas) {
        for (Linha& l : linhas)
            if (vistas.insert({l.tabela, l.dbkey}).second) {
                fila.push_back(levadas.size());
                levadas.push_back(std::move(l));
            }
    };
    for (const Base& t : kTabelas) leva(leitor.Le(t.nome, CondicaoBase(t, cab.terminal), true));

    // The rules' reach, row by row, to any depth.
    std::vector<std::pair<const Referencia*, std::pair<std::string, std::string>>> mudadas;
    while (!fila.empty()) {
        const std::size_t i = fila.front();
        fila.pop_front();
        for (const Referencia& r : regras.referencias) {
            if (r.mae != levadas[i].tabela) continue;
            const bool cascata = r.regra == "CASCADE";
            if (!cascata && r.regra != "SET NULL" && r.regra != "SET DEFAULT") continue;
            std::string condicao;
            bool nula = false;
            for (std::size_t k = 0; k < r.colunasFilha.size(); ++k) {
                const std::string& v = levadas[i].literais.at(r.colunasMae[k]);
                nula = nula || v == "NULL";
                condicao += (k ? " AND T." : "T.") + Nome(r.colunasFilha[k], d) + " = " + v;
            }
            if (nula) continue;   // a null key references nothing
            std::vector<Linha> achadas = leitor.Le(r.filha, condicao, cascata);
            if (cascata) {
                leva(std::move(achadas));
                continue;
            }
            const Esquema& esquema = leitor.EsquemaDe(r.filha);
            for (Linha& l : achadas) {
                const std::pair<std::string, std::string> id{l.tabela, l.dbkey};
                for (const std::string& c : r.colunasFilha)
                    if (std::find(esquema.chave.begin(), esquema.chave.end(), c) != esquema.chave.end())
                        throw EDiario("A regra " + r.nome + " muda a chave prim\xE1ria da tabela " + r.filha +
                                      "; a remo\xE7\xE3o n\xE3o pode ser desfeita.");
                auto [v, nova] = voltas.try_emplace(id, Volta{l.tabela, leitor.Onde(esquema, l.tabela, l.literais), {}});
                if (nova) ordemVoltas.push_back(id);
                for (const std::string& c : r.colunasFilha) {
                    auto& cs = v->second.colunas;
                    if (std::none_of(cs.begin(), cs.end(), [&](const auto& p) { return p.first == c; }))
                        cs.emplace_back(c, l.literais.at(c));
                }
            }
        }
    }

    // Parents first: the tables in an order where each follows those it
    // references (the order found where references go round).
    std::vector<std::string> tabelas;
    for (const Linha& l : levadas)
        if (std::find(tabelas.begin(), tabelas.end(), l.tabela) == tabelas.end()) tabelas.push_back(l.tabela);
    std::vector<std::string> ordem;
    while (ordem.size() < tabelas.size()) {
        bool achou = false;
        for (const std::string& t : tabelas) {
            if (std::find(ordem.begin(), ordem.end(), t) != ordem.end()) continue;
            const bool livre = std::none_of(regras.referencias.begin(), regras.referencias.end(), [&](const Referencia& r) {
                return r.filha == t && r.mae != t &&
                       std::find(tabelas.begin(), tabelas.end(), r.mae) != tabelas.end() &&
                       std::find(ordem.begin(), ordem.end(), r.mae) == ordem.end();
            });
            if (livre) {
                ordem.push_back(t);
                achou = true;
                break;
            }
        }
        if (!achou)
            for (const std::string& t : tabelas)
                if (std::find(ordem.begin(), ordem.end(), t) == ordem.end()) {
                    ordem.push_back(t);
                    break;
                }
    }

    // The triggers: what the deletes set off elsewhere stays done; what the
    // way back sets off will happen.
    std::set<std::string> apagam(tabelas.begin(), tabelas.end()), mudam, recebem(tabelas.begin(), tabelas.end());
    for (const auto& [id, v] : voltas)
        if (!vistas.count(id)) mudam.insert(v.tabela);
    std::string disparados, disparar;
    for (const Regras::Gatilho& g : regras.gatilhos) {
        const std::string item = Nome(g.nome, 3) + " on " + Nome(g.tabela, 3);
        if (((g.acoes & 4) && apagam.count(g.tabela)) || ((g.acoes & 2) && mudam.count(g.tabela)))
            disparados += (disparados.empty() ? "" : ", ") + item;
        if ((g.acoes & 1) && recebem.count(g.tabela)) disparar += (disparar.empty() ? "" : ", ") + item + " (insert)";
        if ((g.acoes & 2) && (recebem.count(g.tabela) || mudam.count(g.tabela)))
            disparar += (disparar.empty() ? "" : ", ") + item + " (update)";
    }

    std::string roteiro = "-- Terminais: removal of terminal " + std::to_string(cab.terminal) + " of company 0 from " +
                          UmaLinha(cab.banco) + " at " + Momento(cab.quando, "%Y-%m-%d %H:%M:%S") + " by " +
                          UmaLinha(cab.usuario) + ". isql-fb -ch WIN1252 -i this file puts the rows back.\n";
    if (!disparados.empty())
        roteiro += "-- Triggers that ran on delete; what they did elsewhere is not undone: " + UmaLinha(disparados) + ".\n";
    if (!disparar.empty()) roteiro += "-- Triggers that will run as the rows go back: " + UmaLinha(disparar) + ".\n";
    roteiro += "SET NAMES WIN1252;\n";
    if (d == 1) roteiro += "SET SQL DIALECT 1;\n";
    roteiro += "SET BAIL ON;\n";
    for (const std::string& t : ordem)
        for (const Linha& l : levadas)
            if (l.tabela == t) roteiro += l.texto;
    for (const auto& id : ordemVoltas) {
        if (vistas.count(id)) continue;   // deleted too: its INSERT puts it back whole
        const Volta& v = voltas.at(id);
        std::string sets;
        for (const auto& [c, valor] : v.colunas) sets += (sets.empty() ? "" : ", ") + Nome(c, d) + " = " + valor;
        roteiro += "UPDATE " + Nome(v.tabela, d) + " SET " + sets + v.onde + ";\n";
    }
    return roteiro + "COMMIT;\n";
}

// Reads what is needed (once) and runs f, reading the schema again once
// when a statement shows a column it does not know.
template <class F>
auto ComEsquemas(dbx::TSQLConnection& conexao, TEsquemasDiario& esquemas, F&& f) -> decltype(f()) {
    for (bool lidoAgora = false;; lidoAgora = true) {
        if (lidoAgora || esquemas.tabelas.empty()) esquemas.tabelas = LeEsquemas(conexao);
        if (esquemas.dialeto == 0) esquemas.dialeto = LeDialeto(conexao);
        try {
            return f();
        } catch (const ColunaDesconhecida& c) {
            // The schema changed since it was read: read it again, once.
            if (!lidoAgora) continue;
            esquemas.tabelas.clear();
            throw EDiario("A tabela " + c.tabela + (c.coluna.empty() ? "" : " (coluna " + c.coluna + ")") +
                          " n\xE3o consta das tabelas do sistema.");
        }
    }
}

[[noreturn]] void Falha(const std::string& pasta, int erro) {
    throw EDiario("N\xE3o foi poss\xEDvel gravar o di\xE1rio da remo\xE7\xE3o em " + pasta + ": " +
                  win::SysErrorMessage(erro) + ".");
}

[[noreturn]] void Recusa(const std::string& pasta, const char* porque) {
    throw EDiario("A pasta " + pasta + " " + porque + "; o di\xE1rio da remo\xE7\xE3o n\xE3o \xE9 gravado nela.");
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    int Solta() { return std::exchange(fd, -1); }
};

// A folder above the journal's: the user's or root's, and nobody else may
// replace what is in it (unless the sticky bit keeps each one's entries
// to their owner, as in /tmp).
void ConfereAcima(const std::string& pasta, const std::string& caminho, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) Falha(pasta, ENOTDIR);
    if (st.st_uid != getuid() && st.st_uid != 0) Recusa(caminho, "pertence a outro usu\xE1rio");
    if ((st.st_mode & 022) && !(st.st_mode & S_ISVTX)) Recusa(caminho, "pode ser alterada por outros usu\xE1rios");
}

// terminais/ or removals/ in the folder of descriptor mae: made where
// missing, refused when a link or another user's, made mode 700.
int AbreNossa(int mae, const std::string& pasta, const std::string& caminho, const char* nome) {
    int fd = openat(mae, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(mae, nome, 0700) != 0 && errno != EEXIST) Falha(pasta, errno);
        fd = openat(mae, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int erro = errno;
        struct stat st{};
        if ((erro == ELOOP || erro == ENOTDIR) && fstatat(mae, nome, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            Recusa(caminho, "\xE9 um link");
        Falha(pasta, erro);
    }
    Fd d(fd);
    struct stat st{};
    if (fstat(fd, &st) != 0) Falha(pasta, errno);
    if (st.st_uid != getuid()) Recusa(caminho, "pertence a outro usu\xE1rio");
    if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) Falha(pasta, errno);
    return d.Solta();
}

}  // namespace

TPastaDiario::TPastaDiario(const std::string& pasta) : pasta_(pasta) {
    // pasta is <base>/terminais/removals; the base (XDG_DATA_HOME or
    // ~/.local/share) and every folder above are looked at, never changed;
    // what is missing of the base is made mode 700.
    const std::size_t r = pasta.rfind('/');
    const std::size_t t = r == std::string::npos || r == 0 ? std::string::npos : pasta.rfind('/', r - 1);
    if (t == std::string::npos || pasta[0] != '/') Falha(pasta, EINVAL);
    const std::string base = pasta.substr(0, t);
    Fd mae(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (mae.fd < 0) Falha(pasta, errno);
    struct stat st{};
    if (fstat(mae.fd, &st) != 0) Falha(pasta, errno);
    ConfereAcima(pasta, "/", st);
    for (std::size_t at = 1; at <= base.size();) {
        std::size_t fim = base.find('/', at);
        if (fim == std::string::npos) fim = base.size();
        const std::string parte = base.substr(at, fim - at);
        const std::string ate = base.substr(0, fim);
        at = fim + 1;
        if (parte.empty() || parte == ".") continue;
        int fd = openat(mae.fd, parte.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (mkdirat(mae.fd, parte.c_str(), 0700) != 0 && errno != EEXIST) Falha(pasta, errno);
            fd = openat(mae.fd, parte.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) Falha(pasta, errno);
        Fd filho(fd);
        if (fstat(fd, &st) != 0) Falha(pasta, errno);
        ConfereAcima(pasta, ate, st);
        std::swap(mae.fd, filho.fd);
    }
    Fd terminais(AbreNossa(mae.fd, pasta, pasta.substr(0, r), pasta.substr(t + 1, r - t - 1).c_str()));
    fd_ = AbreNossa(terminais.fd, pasta, pasta, pasta.substr(r + 1).c_str());
}

TPastaDiario::~TPastaDiario() {
    if (fd_ >= 0) close(fd_);
}

TEntradaDiario::~TEntradaDiario() {
    if (fd_ >= 0) close(fd_);   // the lock goes with it
}

std::string TEntradaDiario::Caminho() const { return pasta_->Caminho() + "/" + nome_; }

void TEntradaDiario::Renomeia(const char* marca) {
    const std::string novo = base_ + marca;
    // A removal that happened is never left without its entry: where the
    // new name cannot be had, the entry stays as it is and the next start
    // settles it.
    if (renameat2(pasta_->Descritor(), nome_.c_str(), pasta_->Descritor(), novo.c_str(), RENAME_NOREPLACE) == 0)
        nome_ = novo;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void TEntradaDiario::Confirma() { Renomeia(kFeita); }

void TEntradaDiario::NaoNecessaria() {
    Renomeia(kNaoNecessaria);
    fsync(pasta_->Descritor());
}

void TEntradaDiario::Apaga() {
    if (unlinkat(pasta_->Descritor(), nome_.c_str(), 0) == 0) fsync(pasta_->Descritor());
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// Only works out the path; GravaEntrada creates the folder. XDG_DATA_HOME=/dados/ gives
// /dados/terminais/removals.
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

// Local time, largest unit first, so names sort by time. GravaEntrada adds the ".sql", and a
// number when two entries share a name.
std::string NomeDaEntrada(int terminal, std::time_t quando) {
    return Momento(quando, "%Y%m%d-%H%M%S") + "-terminal-" + std::to_string(terminal);
}

std::string RoteiroDeRestauracao(dbx::TSQLConnection& conexao, const TCabecalhoDiario& cab,
                                 TEsquemasDiario& esquemas) {
    return ComEsquemas(conexao, esquemas, [&] {
        Leitor leitor{conexao, esquemas, {}};
        const Regras regras = LeRegras(conexao, esquemas);
        return Roteiro(leitor, regras, cab);
    });
}

std::unique_ptr<TEntradaDiario> GravaEntrada(const std::string& pasta, const std::string& base,
                                             const std::string& texto) {
    std::unique_ptr<TEntradaDiario> e(new TEntradaDiario);
    e->pasta_ = std::make_unique<TPastaDiario>(pasta);
    const int dir = e->pasta_->Descritor();
    std::string temporario;
    for (int tentativa = 0; e->fd_ < 0; ++tentativa) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) Falha(pasta, errno);
        static constexpr char kLetras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        temporario = ".entrada-";
        for (unsigned char c : r) temporario += kLetras[c % 62];
        e->fd_ = openat(dir, temporario.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (e->fd_ < 0 && (errno != EEXIST || tentativa > 100)) Falha(pasta, errno);
    }
    // Held from here until the commit's outcome is known.
    if (flock(e->fd_, LOCK_EX) != 0) {
        const int erro = errno;
        unlinkat(dir, temporario.c_str(), 0);
        Falha(pasta, erro);
    }
    e->nome_ = temporario;
    const auto desiste = [&](int erro) {
        e->Apaga();
        Falha(pasta, erro);
    };
    for (std::size_t feito = 0; feito < texto.size();) {
        const ssize_t n = write(e->fd_, texto.data() + feito, texto.size() - feito);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) desiste(n < 0 ? errno : ENOSPC);
        feito += static_cast<std::size_t>(n);
    }
    if (fsync(e->fd_) != 0) desiste(errno);

    for (int n = 1;; ++n) {
        std::string nome = base;
        if (n > 1) nome.append("-").append(std::to_string(n));
        // Never over an older entry, whatever it became: the rename fails
        // where the name is taken.
        struct stat st{};
        bool tomado = false;
        for (const char* marca : {kFeita, kNaoNecessaria, ".sql.restored"})
            tomado = tomado || fstatat(dir, (nome + marca).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (tomado) continue;
        const std::string destino = nome + kDesconhecida;
        if (renameat2(dir, temporario.c_str(), dir, destino.c_str(), RENAME_NOREPLACE) == 0) {
            e->base_ = nome;
            e->nome_ = destino;
            break;
        }
        // A file system without that kind of rename gets a link, which
        // fails the same way.
        if (errno == EINVAL || errno == ENOSYS) {
            if (linkat(dir, temporario.c_str(), dir, destino.c_str(), 0) == 0) {
                unlinkat(dir, temporario.c_str(), 0);
                e->base_ = nome;
                e->nome_ = destino;
                break;
            }
        }
        if (errno != EEXIST) desiste(errno);
    }
    if (fsync(dir) != 0) desiste(errno);
    return e;
}

namespace {

// The statements the entry would hold for the terminal's rows in the three
// tables as they are now, a row each.
std::vector<std::string> TerminalAgora(dbx::TSQLConnection& conexao, int terminal, TEsquemasDiario& esquemas) {
    return ComEsquemas(conexao, esquemas, [&] {
        Leitor leitor{conexao, esquemas, {}};
        std::vector<std::string> linhas;
        for (const Base& t : kTabelas)
            for (const Linha& l : leitor.Le(t.nome, CondicaoBase(t, terminal), true)) linhas.push_back(l.texto);
        return linhas;
    });
}

}  // namespace

TDesfecho ConfereRemocao(dbx::TSQLConnection& conexao, int terminal, const std::string& roteiro,
                         TEsquemasDiario& esquemas) {
    dbx::TDBXTransaction* t = nullptr;
    const auto desfaz = [&] {
        if (!t) return;
        try {
            conexao.RollbackFreeAndNil(t);
        } catch (...) {
            t = nullptr;
        }
    };
    try {
        // Waits while the removal's transaction still holds the row.
        t = conexao.BeginTransaction(dbx::TDBXIsolation::ReadCommitted);
        for (const Base& b : kTabelas) {
            dbx::TSQLQuery q;
            q.SQLConnection = &conexao;
            q.SQL = {std::string("SELECT ") + b.terminal + " FROM " + b.nome, "WHERE " + CondicaoBase(b, terminal),
                     "WITH LOCK"};
            q.Open();
            while (!q.Eof()) q.Next();
            q.Close();
        }
        desfaz();
    } catch (const dbx::EDBXError& e) {
        desfaz();
        // A conflict says the other transaction ended having changed the row.
        if (!e.HasCode(isc_update_conflict) || e.HasCode(isc_lock_timeout)) return TDesfecho::Desconhecida;
    } catch (...) {
        desfaz();
        return TDesfecho::Desconhecida;
    }
    try {
        t = conexao.BeginTransaction(dbx::TDBXIsolation::SnapShot);
        const std::vector<std::string> agora = TerminalAgora(conexao, terminal, esquemas);
        desfaz();
        // The very rows the entry holds are still there: nothing was taken.
        // Anything else (gone, or other rows of that number since) leaves
        // the entry standing; run then, it stops at its first insert.
        const bool todas = std::all_of(agora.begin(), agora.end(),
                                       [&](const std::string& l) { return roteiro.find(l) != std::string::npos; });
        return !agora.empty() && todas ? TDesfecho::NaoNecessaria : TDesfecho::Feita;
    } catch (...) {
        desfaz();
        return TDesfecho::Desconhecida;
    }
}

int AcertaDiario(dbx::TSQLConnection& conexao, const std::string& banco, TEsquemasDiario& esquemas) {
    int acertadas = 0;
    try {
        const std::string caminho = PastaDoDiario();
        struct stat st{};
        if (lstat(caminho.c_str(), &st) != 0) return 0;   // no journal yet: nothing made at start
        TPastaDiario pasta(caminho);
        Fd lista(dup(pasta.Descritor()));
        DIR* d = lista.fd >= 0 ? fdopendir(lista.fd) : nullptr;
        if (!d) return 0;
        lista.Solta();
        std::vector<std::string> nomes;
        while (const dirent* e = readdir(d)) nomes.push_back(e->d_name);
        closedir(d);
        const int dir = pasta.Descritor();
        for (const std::string& nome : nomes) {
            const bool temporario = nome.starts_with(".entrada-");
            const std::size_t n = std::strlen(kDesconhecida);
            const bool desconhecida = nome.size() > n && nome.ends_with(kDesconhecida);
            if (!temporario && !desconhecida) continue;
            Fd f(openat(dir, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // Another run of the program is still at it.
            if (flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;
            if (temporario) {
                // Left by a run that ended before its entry was complete:
                // its removal was never committed.
                if (unlinkat(dir, nome.c_str(), 0) == 0) fsync(dir);
                continue;
            }
            std::string texto;
            char buf[65536];
            for (ssize_t r; (r = read(f.fd, buf, sizeof buf)) > 0;) texto.append(buf, static_cast<std::size_t>(r));
            // Only this database's entries can be settled here.
            const std::string prefixo = "-- Terminais: removal of terminal ";
            if (!texto.starts_with(prefixo)) continue;
            char* fim = nullptr;
            const long terminal = std::strtol(texto.c_str() + prefixo.size(), &fim, 10);
            if (!texto.substr(fim - texto.c_str()).starts_with(" of company 0 from " + UmaLinha(banco) + " at ")) continue;
            const TDesfecho desfecho = ConfereRemocao(conexao, static_cast<int>(terminal), texto, esquemas);
            if (desfecho == TDesfecho::Desconhecida) continue;
            const std::string novo = nome.substr(0, nome.size() - n) + (desfecho == TDesfecho::Feita ? kFeita : kNaoNecessaria);
            if (renameat2(dir, nome.c_str(), dir, novo.c_str(), RENAME_NOREPLACE) == 0) {
                fsync(dir);
                ++acertadas;
            }
        }
    } catch (...) {
        // Settling waits for another start; it never keeps the program from starting.
    }
    return acertadas;
}

}  // namespace data
