// terminais-demo <file.fdb> [terminal-count=12]
//
// Creates a database from db/schema.sql with two companies and their
// terminals, the code, validator and hardware code enciphered with the
// build's key, and configuration and Z rows for some terminals so that a
// removal has something to remove. A dozen terminals make the demo; 100000
// make the benchmark database (one prepared insert, one transaction).
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dbx/FbClient.h"
#include "tools/CifraReferencia.h"
#include "tools/Esquema.h"

namespace {

using namespace Firebird;

// One prepared INSERT with positional parameters, reused for every row.
class Insercao {
public:
    Insercao(dbx::fb::Client& c, IAttachment* att, ITransaction* tra, const std::string& sql)
        : c_(c), tra_(tra), st_(c) {
        stmt_ = att->prepare(st_.get(), tra, 0, sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        st_.check();
        meta_ = stmt_->getInputMetadata(st_.get());
        st_.check();
        buf_.assign(meta_->getMessageLength(st_.get()), 0);
        st_.check();
    }
    ~Insercao() {
        dbx::fb::Status st(c_);
        if (meta_) meta_->release();
        if (stmt_) { stmt_->free(st.get()); if (st.failed()) stmt_->release(); }
    }
    Insercao(const Insercao&) = delete;
    Insercao& operator=(const Insercao&) = delete;

    void Nulo(unsigned i) { SetNull(i, true); }
    void Inteiro(unsigned i, int v) {
        SetNull(i, false);
        std::memcpy(buf_.data() + Offset(i), &v, sizeof v);
    }
    void Texto(unsigned i, const std::string& s) {
        SetNull(i, false);
        const unsigned cap = meta_->getLength(st_.get(), i);
        const auto n = static_cast<std::uint16_t>(std::min<size_t>(s.size(), cap));
        unsigned char* p = buf_.data() + Offset(i);
        std::memcpy(p, &n, sizeof n);
        std::memcpy(p + 2, s.data(), n);
    }
    void Momento(unsigned i, int y, int mo, int d, int h, int mi, int s) {
        SetNull(i, false);
        ISC_TIMESTAMP ts;
        ts.timestamp_date = c_.util->encodeDate(static_cast<unsigned>(y), static_cast<unsigned>(mo),
                                                static_cast<unsigned>(d));
        ts.timestamp_time = c_.util->encodeTime(static_cast<unsigned>(h), static_cast<unsigned>(mi),
                                                static_cast<unsigned>(s), 0);
        std::memcpy(buf_.data() + Offset(i), &ts, sizeof ts);
    }
    void Data(unsigned i, int y, int mo, int d) {
        SetNull(i, false);
        ISC_DATE v = c_.util->encodeDate(static_cast<unsigned>(y), static_cast<unsigned>(mo),
                                         static_cast<unsigned>(d));
        std::memcpy(buf_.data() + Offset(i), &v, sizeof v);
    }
    // For a scaled numeric parameter: the value in its smallest unit.
    void Escalado(unsigned i, std::int64_t units) {
        SetNull(i, false);
        const unsigned type = meta_->getType(st_.get(), i) & ~1u;
        unsigned char* p = buf_.data() + Offset(i);
        if (type == SQL_INT64) std::memcpy(p, &units, sizeof units);
        else { const auto v = static_cast<std::int32_t>(units); std::memcpy(p, &v, sizeof v); }
    }
    void Executar() {
        stmt_->execute(st_.get(), tra_, meta_, buf_.data(), nullptr, nullptr);
        st_.check();
    }

private:
    unsigned Offset(unsigned i) { return meta_->getOffset(st_.get(), i); }
    void SetNull(unsigned i, bool null) {
        const std::int16_t flag = null ? -1 : 0;
        std::memcpy(buf_.data() + meta_->getNullOffset(st_.get(), i), &flag, sizeof flag);
    }
    dbx::fb::Client& c_;
    ITransaction* tra_;
    dbx::fb::Status st_;
    IStatement* stmt_ = nullptr;
    IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buf_;
};

std::string Numero(int v, int width) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*d", width, v);
    return b;
}

int Uso() {
    std::cerr << "usage: terminais-demo <file.fdb> [terminal-count=12]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Uso();
    const std::string file = argv[1];
    int count = 12;
    if (argc == 3) {
        char* end = nullptr;
        const long v = std::strtol(argv[2], &end, 10);
        if (!*argv[2] || *end || v < 0 || v > 10000000) return Uso();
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
        auto& ci = conn.impl();
        ITransaction* tra = ci.currentTransaction();
        dbx::fb::Client& c = *ci.client;

        {
            Insercao insereEmpresa(c, ci.attachment.get(), tra,
                             "INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL, EMPR_NOME_FANTASIA) VALUES (?, ?, ?)");
            // Windows-1252 bytes, as the suite stores them.
            const struct { int id; const char* razao; const char* fantasia; } empresas[] = {
                {0, "Com\xE9rcio de Alimentos S\xE3o Jo\xE3o Ltda", "Mercado S\xE3o Jo\xE3o"},
                {1, "Filial Centro Distribui\xE7\xE3o Ltda", "Filial Centro"},
            };
            for (const auto& e : empresas) {
                insereEmpresa.Inteiro(0, e.id);
                insereEmpresa.Texto(1, e.razao);
                insereEmpresa.Texto(2, e.fantasia);
                insereEmpresa.Executar();
            }

            Insercao terminal(c, ci.attachment.get(), tra,
                              "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, "
                              "TERM_HARDWARE, TERM_ATIVO, TERM_DTA_CADASTRO, TERM_USER_ID) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            Insercao conf(c, ci.attachment.get(), tra,
                          "INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE, "
                          "TRCF_VALOR) VALUES (?, ?, ?, ?, ?)");
            Insercao z(c, ci.attachment.get(), tra,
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
                terminal.Inteiro(0, numero);
                terminal.Inteiro(1, empresa);
                terminal.Texto(2, cifra_ref::Cifrar(codigo));
                if (i == 4) terminal.Texto(3, "");        // an empty validator
                else if (i == 5) terminal.Nulo(3);        // a null one
                else terminal.Texto(3, cifra_ref::Cifrar(validador));
                terminal.Texto(4, cifra_ref::Cifrar(hardware));
                terminal.Inteiro(5, i % 4 == 3 ? 0 : 1);
                terminal.Momento(6, 2020 + i % 5, 1 + i % 12, 1 + i % 28, 8 + i % 10, i % 60, (i * 7) % 60);
                terminal.Inteiro(7, 1 + i % 3);
                terminal.Executar();

                // Configuration and Z rows for some terminals (every other one
                // in a small database, every tenth in a large one).
                const bool some = count <= 100 ? i % 2 == 1 : i % 10 == 1;
                if (some) {
                    const char* chaves[] = {"IMPRESSORA", "PORTA_SERIAL"};
                    const std::string valores[] = {"Bematech MP-4200", "COM" + std::to_string(1 + i % 4)};
                    for (int k = 0; k < 2; ++k) {
                        conf.Inteiro(0, ++confId);
                        conf.Inteiro(1, numero);
                        conf.Inteiro(2, empresa);
                        conf.Texto(3, chaves[k]);
                        conf.Texto(4, valores[k]);
                        conf.Executar();
                        ++confRows;
                    }
                }
                if (count <= 100 ? i % 3 == 1 : i % 10 == 1) {
                    z.Inteiro(0, ++zId);
                    z.Inteiro(1, numero);
                    z.Inteiro(2, empresa);
                    z.Data(3, 2024, 1 + i % 12, 1 + i % 28);
                    z.Inteiro(4, i);
                    z.Escalado(5, 100000 + i * 137);
                    z.Executar();
                    ++zRows;
                }
            }
            // A terminal of a company without an EMPRESA row: stored, never listed.
            if (count > 0) {
                terminal.Inteiro(0, 1);
                terminal.Inteiro(1, 9);
                terminal.Texto(2, cifra_ref::Cifrar("ORFAO"));
                terminal.Texto(3, cifra_ref::Cifrar("VAL-0000"));
                terminal.Texto(4, cifra_ref::Cifrar("HW-00000-09"));
                terminal.Inteiro(5, 1);
                terminal.Momento(6, 2019, 6, 1, 12, 0, 0);
                terminal.Inteiro(7, 1);
                terminal.Executar();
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
