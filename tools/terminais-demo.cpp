// terminais-demo <file.fdb> [terminal-count=12]
//
// Creates a database from db/schema.sql with two companies and their
// terminals, the code, validator and hardware code enciphered with the
// build's key, and configuration and Z rows for some terminals so that a
// removal has something to remove. A dozen terminals make the demo; 100000
// make the benchmark database (one prepared insert, one transaction).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "tools/CifraReferencia.h"
#include "tools/Esquema.h"

namespace {

// One INSERT with positional parameters: prepared by its first ExecSQL and
// run again for every row.
void Prepara(dbx::TSQLQuery& q, dbx::TSQLConnection& conn, const std::string& sql) {
    q.SQLConnection = &conn;
    q.SQL.Add(sql);
}

// A value with two decimals, from its hundredths, as the server reads a
// number in text.
std::string Centesimos(std::int64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "%lld.%02lld", static_cast<long long>(v / 100), static_cast<long long>(v % 100));
    return b;
}

std::string Numero(int v, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    return b;
}

constexpr const char* kUso =
    "usage: terminais-demo <file.fdb> [terminal-count=12]\n"
    "Creates a demo database of the suite's tables with two companies and\n"
    "terminal-count terminals (at most 10000000); an existing file is never\n"
    "touched. A file name that begins with '-' is written ./-name.\n";

int Uso(const std::string& why) {
    if (!why.empty()) std::cerr << "terminais-demo: " << why << "\n";
    std::cerr << kUso;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Options are checked before anything is made: an unknown one must not
    // become the name of a new database.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUso;
            return std::cout.flush() ? 0 : 1;
        }
        if (!a.empty() && a[0] == '-') return Uso("unknown option " + a);
        args.push_back(a);
    }
    if (args.empty()) return Uso("no database file given");
    if (args.size() > 2) return Uso("unexpected argument " + args[2]);
    const std::string file = args[0];
    int count = 12;
    if (args.size() == 2) {
        char* end = nullptr;
        const long v = std::strtol(args[1].c_str(), &end, 10);
        if (args[1].empty() || *end || v < 0 || v > 10000000) return Uso("not a terminal count: " + args[1]);
        count = static_cast<int>(v);
    }
    if (std::filesystem::exists(file)) {
        std::cerr << "terminais-demo: " << file << " already exists; not touched\n";
        return 1;
    }
    try {
        esquema::CriarBanco(file);

        dbx::TSQLConnection conn;
        esquema::ConfigurarEmbutido(conn, file);
        conn.Open();
        dbx::TDBXTransaction* t = conn.BeginTransaction();

        {
            dbx::TSQLQuery insereEmpresa;
            Prepara(insereEmpresa, conn,
                    "INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL, EMPR_NOME_FANTASIA) VALUES (?, ?, ?)");
            // Windows-1252 bytes, as the suite stores them.
            const struct { int id; const char* razao; const char* fantasia; } empresas[] = {
                {0, "Com\xE9rcio de Alimentos S\xE3o Jo\xE3o Ltda", "Mercado S\xE3o Jo\xE3o"},
                {1, "Filial Centro Distribui\xE7\xE3o Ltda", "Filial Centro"},
            };
            for (const auto& e : empresas) {
                insereEmpresa.Params(0).SetAsInteger(e.id);
                insereEmpresa.Params(1).SetAsString(e.razao);
                insereEmpresa.Params(2).SetAsString(e.fantasia);
                insereEmpresa.ExecSQL();
            }

            dbx::TSQLQuery terminal, conf, z;
            Prepara(terminal, conn,
                    "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, "
                    "TERM_HARDWARE, TERM_ATIVO, TERM_DTA_CADASTRO, TERM_USER_ID) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            Prepara(conf, conn,
                    "INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE, "
                    "TRCF_VALOR) VALUES (?, ?, ?, ?, ?)");
            Prepara(z, conn,
                    "INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID, TERZ_DATA, TERZ_NUMERO, "
                    "TERZ_VALOR) VALUES (?, ?, ?, ?, ?, ?)");
            int confId = 0, zId = 0, confRows = 0, zRows = 0;
            const int perCompany0 = (count * 2 + 2) / 3;  // two thirds in company 0
            for (int i = 1; i <= count; ++i) {
                const int empresa = i <= perCompany0 ? 0 : 1;
                const int numero = empresa == 0 ? i : i - perCompany0;
                std::string codigo = (empresa == 0 ? "CX" : "FL") + Numero(numero, 3);
                if (i == 2) codigo = "Caixa Balc\xE3o";
                const std::string validador = "VAL-" + Numero(1000 + i * 7 % 9000, 4);
                const std::string hardware = "HW-" + Numero(i * 7919 % 100000, 5) + "-" + Numero(empresa, 2);
                terminal.Params(0).SetAsInteger(numero);
                terminal.Params(1).SetAsInteger(empresa);
                terminal.Params(2).SetAsString(cifra_ref::Cifrar(codigo));
                if (i == 4) terminal.Params(3).SetAsString("");  // an empty validator
                else if (i == 5) terminal.Params(3).Clear();     // a null one
                else terminal.Params(3).SetAsString(cifra_ref::Cifrar(validador));
                terminal.Params(4).SetAsString(cifra_ref::Cifrar(hardware));
                terminal.Params(5).SetAsInteger(i % 4 == 3 ? 0 : 1);
                terminal.Params(6).SetAsSQLTimeStamp({2020 + i % 5, 1 + i % 12, 1 + i % 28, 8 + i % 10, i % 60, (i * 7) % 60});
                terminal.Params(7).SetAsInteger(1 + i % 3);
                terminal.ExecSQL();

                // Configuration and Z rows for some terminals (every other one
                // in a small database, every tenth in a large one).
                const bool some = count <= 100 ? i % 2 == 1 : i % 10 == 1;
                if (some) {
                    const char* chaves[] = {"IMPRESSORA", "PORTA_SERIAL"};
                    const std::string valores[] = {"Bematech MP-4200", "COM" + std::to_string(1 + i % 4)};
                    for (int k = 0; k < 2; ++k) {
                        conf.Params(0).SetAsInteger(++confId);
                        conf.Params(1).SetAsInteger(numero);
                        conf.Params(2).SetAsInteger(empresa);
                        conf.Params(3).SetAsString(chaves[k]);
                        conf.Params(4).SetAsString(valores[k]);
                        conf.ExecSQL();
                        ++confRows;
                    }
                }
                if (count <= 100 ? i % 3 == 1 : i % 10 == 1) {
                    z.Params(0).SetAsInteger(++zId);
                    z.Params(1).SetAsInteger(numero);
                    z.Params(2).SetAsInteger(empresa);
                    z.Params(3).SetAsSQLTimeStamp({2024, 1 + i % 12, 1 + i % 28});
                    z.Params(4).SetAsInteger(i);
                    z.Params(5).SetAsString(Centesimos(100000 + std::int64_t{i} * 137));
                    z.ExecSQL();
                    ++zRows;
                }
            }
            // A terminal of a company without an EMPRESA row: stored, never listed.
            if (count > 0) {
                terminal.Params(0).SetAsInteger(1);
                terminal.Params(1).SetAsInteger(9);
                terminal.Params(2).SetAsString(cifra_ref::Cifrar("ORFAO"));
                terminal.Params(3).SetAsString(cifra_ref::Cifrar("VAL-0000"));
                terminal.Params(4).SetAsString(cifra_ref::Cifrar("HW-00000-09"));
                terminal.Params(5).SetAsInteger(1);
                terminal.Params(6).SetAsSQLTimeStamp({2019, 6, 1, 12, 0, 0});
                terminal.Params(7).SetAsInteger(1);
                terminal.ExecSQL();
            }
            std::cout << "terminais-demo: created " << file << ": 2 companies, " << count
                      << " terminals (and one of a company without a row), " << confRows
                      << " configuration rows, " << zRows << " Z rows\n";
        }
        conn.CommitFreeAndNil(t);
    } catch (const std::exception& e) {
        std::cerr << "terminais-demo: " << e.what() << "\n";
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return 1;
    }
    return 0;
}
