// Opening the client data set through its provider, against a throwaway
// embedded database made from db/schema.sql.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "data/ComandoTerminais.h"
#include "platform/datasnap/DBClient.h"
#include "tests/support/TestDatabase.h"

using namespace datasnap;

namespace {


// The terminal list as the data module builds it: the data set's fields in
// their own order, not the statement's.
struct Terminais : ::testing::Test {
    testsupport::TestDatabase db;
    dbx::TSQLConnection conn;
    dbx::TSQLQuery qry;
    TDataSetProvider dsp;
    TClientDataSet cds;
    TIntegerField ativo{cds, "TERM_ATIVO"};
    TIntegerField termId{cds, "TERM_ID"};
    TIntegerField emprId{cds, "TERM_EMPR_ID"};
    TStringField razao{cds, "EMPR_RAZAO_SOCIAL", 50};
    TStringField codigo{cds, "TERM_CODIGO", 126};
    TStringField validador{cds, "TERM_VALIDADOR", 126};
    TStringField hardware{cds, "TERM_HARDWARE", 126};
    TSQLTimeStampField cadastro{cds, "TERM_DTA_CADASTRO"};
    TIntegerField user{cds, "TERM_USER_ID"};

    Terminais() {
        db.Configure(conn);   // closed: opening the list connects
        qry.SQLConnection = &conn;
        for (const char* line : data::kComandoTerminais) qry.SQL.Add(line);
        dsp.DataSet = &qry;
        cds.Provider = &dsp;
    }
    ~Terminais() override {
        cds.Close();
        qry.Close();
        conn.Close();
    }

    void Seed() {
        db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Matriz S/A')");
        db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (5, NULL)");
        db.Exec("INSERT INTO TERMINAL VALUES (1, 0, 'C1', 'V1', 'H1', 1, '2023-05-17 10:30:15.1234', 7)");
        db.Exec("INSERT INTO TERMINAL VALUES (2, 0, NULL, '', '" + std::string(126, 'x') +
                "', 0, NULL, NULL)");
        db.Exec("INSERT INTO TERMINAL VALUES (1, 5, 'C15', 'V15', 'H15', 2, '2024-02-29 00:00:00', -3)");
        db.Exec("INSERT INTO TERMINAL VALUES (9, 8, 'sem empresa', '', '', 1, NULL, 1)");   // not listed
    }

    // TERM_ID/TERM_EMPR_ID of every row as the server gives them.
    std::vector<std::string> ServerOrder() {
        auto c = db.Connect();
        dbx::TSQLQuery q;
        q.SQLConnection = c.get();
        for (const char* line : data::kComandoTerminais) q.SQL.Add(line);
        std::vector<std::string> keys;
        for (q.Open(); !q.Eof(); q.Next())
            keys.push_back(q.FieldByName("TERM_ID").AsString() + "/" + q.FieldByName("TERM_EMPR_ID").AsString());
        q.Close();
        return keys;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (int r = 0; r < cds.RecordCount(); ++r)
            keys.push_back(termId.DisplayTextAt(r) + "/" + emprId.DisplayTextAt(r));
        return keys;
    }
};

}  // namespace

TEST_F(Terminais, OpenBuscaCadaLinhaPeloNomeEDepoisDisparaAfterOpen) {
    Seed();
    const std::vector<std::string> order = ServerOrder();
    ASSERT_EQ(order.size(), 3u);

    int afterOpen = 0;
    cds.AfterOpen = [&](TClientDataSet& ds) {
        ++afterOpen;
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(ds.RecordCount(), 3);
        EXPECT_EQ(ds.RecNo(), 1);
        EXPECT_FALSE(qry.Active());   // the query is closed once the rows are in
    };
    ASSERT_FALSE(conn.Connected());
    cds.Open();
    EXPECT_EQ(afterOpen, 1);
    EXPECT_TRUE(conn.Connected());
    EXPECT_FALSE(qry.Active());
    EXPECT_EQ(Keys(), order);
    EXPECT_EQ(cds.ChangeCount(), 0);

    for (cds.First(); !cds.Eof(); cds.Next()) {
        SCOPED_TRACE(termId.AsString() + "/" + emprId.AsString());
        if (termId.AsInteger() == 1 && emprId.AsInteger() == 0) {
            EXPECT_EQ(ativo.AsInteger(), 1);
            EXPECT_EQ(razao.AsString(), "Matriz S/A");
            EXPECT_EQ(codigo.AsString(), "C1");
            EXPECT_EQ(validador.AsString(), "V1");
            EXPECT_EQ(hardware.AsString(), "H1");
            EXPECT_EQ(cadastro.AsSQLTimeStamp(), (TSQLTimeStamp{2023, 5, 17, 10, 30, 15, 1234}));
            EXPECT_EQ(user.AsInteger(), 7);
        } else if (termId.AsInteger() == 2) {
            EXPECT_EQ(ativo.AsInteger(), 0);
            EXPECT_TRUE(codigo.IsNull());
            EXPECT_EQ(codigo.AsString(), "");
            EXPECT_FALSE(validador.IsNull());   // empty, not null
            EXPECT_EQ(hardware.AsString(), std::string(126, 'x'));
            EXPECT_TRUE(cadastro.IsNull());
            EXPECT_TRUE(user.IsNull());
        } else {
            EXPECT_EQ(emprId.AsInteger(), 5);
            EXPECT_TRUE(razao.IsNull());
            EXPECT_EQ(ativo.DisplayText(), "2");
            EXPECT_EQ(cadastro.DisplayText(), dbx::TimeStampToText({2024, 2, 29, 0, 0, 0, 0}));
            EXPECT_EQ(user.AsInteger(), -3);
        }
    }

    // Closed and opened again: fetched afresh, the same rows.
    cds.Close();
    EXPECT_EQ(cds.RecordCount(), 0);
    cds.Open();
    EXPECT_EQ(afterOpen, 2);
    EXPECT_EQ(Keys(), order);
}

TEST_F(Terminais, PassagemDoAfterOpenEDepoisCancelUpdatesRestauraAsLinhasBuscadas) {
    // Enough rows that the storage per row shows, with the lengths of real
    // enciphered values.
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Supermercado Boa Compra Ltda')");
    db.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < 3000) DO BEGIN "
            "INSERT INTO TERMINAL VALUES (:I, 0, 'CODIGO' || LPAD(:I, 36, '0'), LPAD(:I, 30, 'V'), "
            "LPAD(:I, 62, 'H'), MOD(:I, 2), CURRENT_TIMESTAMP, 1); I = I + 1; END END");
    cds.AfterOpen = [&](TClientDataSet& ds) {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            for (TStringField* f : {&codigo, &validador, &hardware})
                f->SetAsString("d:" + f->AsString().substr(f->AsString().size() / 2));
            ds.Post();
        }
    };
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 3000);
    EXPECT_EQ(cds.ChangeCount(), 3000);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_LE(cds.MemoryUsage() / 3000, 400u);

    cds.First();
    const std::string fetched = codigo.OldAsString();
    EXPECT_EQ(fetched.substr(0, 6), "CODIGO");
    EXPECT_EQ(codigo.AsString(), "d:" + fetched.substr(fetched.size() / 2));
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(razao.AsString(), "Supermercado Boa Compra Ltda");

    cds.CancelUpdates();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(codigo.AsString(), fetched);
    for (int r = 0; r < cds.RecordCount(); r += 499)
        EXPECT_EQ(hardware.DisplayTextAt(r).substr(0, 1), "H") << r;
}

// A list of many read-ahead chunks: the very records a read row by row
// gives (the query already open when the list opens is read as it stands),
// in the server's order; the query's own setting stays as it was.
TEST_F(Terminais, UmaListaLongaDaOsMesmosRegistrosQueALeituraLinhaALinha) {
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Matriz S/A')");
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (5, NULL)");
    db.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 4000) DO BEGIN "
            "INSERT INTO TERMINAL VALUES (:I, IIF(MOD(:I, 3) = 0, 5, 0), IIF(MOD(:I, 11) = 0, NULL, 'C' || :I), "
            "LPAD(:I, MOD(:I, 40), 'V'), IIF(MOD(:I, 13) = 0, '', 'H' || :I), MOD(:I, 3), "
            "IIF(MOD(:I, 7) = 0, NULL, DATEADD(:I MINUTE TO TIMESTAMP '2020-02-28 23:00:00.5')), "
            "IIF(MOD(:I, 17) = 0, NULL, :I - 2000)); I = I + 1; END END");
    const std::vector<TField*> fields = {&ativo, &termId, &emprId, &razao, &codigo,
                                         &validador, &hardware, &cadastro, &user};
    auto records = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < cds.RecordCount(); ++r) {
            std::string rec;
            for (TField* f : fields) rec += (f->IsNullAt(r) ? std::string("<null>") : f->DisplayTextAt(r)) + "|";
            out.push_back(rec);
        }
        return out;
    };
    ASSERT_FALSE(qry.FetchAhead);
    cds.Open();
    EXPECT_FALSE(qry.FetchAhead) << "the query's own setting";
    EXPECT_FALSE(qry.Active());
    const std::vector<std::string> ahead = records();
    cds.Close();

    qry.Open();   // open already: read as it stands, row by row
    cds.Open();
    const std::vector<std::string> plain = records();
    ASSERT_EQ(plain.size(), 4000u);
    EXPECT_EQ(ahead, plain);
    EXPECT_EQ(Keys(), ServerOrder());
    cds.Close();

    qry.FetchAhead = true;   // a caller's own choice stays
    cds.Open();
    EXPECT_TRUE(qry.FetchAhead);
    EXPECT_EQ(records(), plain);
}

TEST_F(Terminais, FalhasDeixamAListaFechada) {
    Seed();
    int afterOpen = 0;
    cds.AfterOpen = [&](TClientDataSet&) { ++afterOpen; };

    // A statement the server refuses.
    qry.SQL.Clear();
    qry.SQL.Add("SELECT * FROM NAO_EXISTE");
    EXPECT_THROW(cds.Open(), rtl::EDatabaseError);
    EXPECT_FALSE(cds.Active());
    EXPECT_FALSE(qry.Active());

    // A persistent field the statement does not give.
    qry.SQL.Clear();
    qry.SQL.Add("SELECT TERM_ID, TERM_EMPR_ID FROM TERMINAL");
    try {
        cds.Open();
        ADD_FAILURE() << "opened";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Field 'TERM_ATIVO' not found");
    }
    EXPECT_FALSE(cds.Active());
    EXPECT_FALSE(qry.Active());
    EXPECT_EQ(cds.RecordCount(), 0);

    // No connection to be had.
    conn.Close();
    qry.SQL.Clear();
    for (const char* line : data::kComandoTerminais) qry.SQL.Add(line);
    conn.Params.SetValues("Database", db.Dir() + "/nao-existe.fdb");
    EXPECT_THROW(cds.Open(), rtl::EDatabaseError);
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(afterOpen, 0);
}

namespace {

// One statement on a connected database, through a provider into cds.
struct ProviderEmpresa : ::testing::Test {
    testsupport::TestDatabase db;
    std::unique_ptr<dbx::TSQLConnection> conn;
    dbx::TSQLQuery qry;
    TDataSetProvider dsp;
    TClientDataSet cds;

    void Liga(const char* sql) {
        conn = db.Connect();
        qry.SQLConnection = conn.get();
        qry.SQL.Add(sql);
        dsp.DataSet = &qry;
        cds.Provider = &dsp;
    }
};

}  // namespace

TEST_F(ProviderEmpresa, SemCamposPersistentesAsColunasViramCampos) {
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL, EMPR_CNPJ) VALUES (3, 'Tres', '12')");
    Liga("SELECT EMPR_ID, EMPR_RAZAO_SOCIAL, EMPR_CNPJ FROM EMPRESA");
    cds.Open();
    ASSERT_EQ(cds.FieldCount(), 3);
    EXPECT_EQ(cds.Fields(1).FieldName(), "EMPR_RAZAO_SOCIAL");
    EXPECT_EQ(cds.Fields(1).Size(), 50);
    EXPECT_EQ(cds.FieldByName("EMPR_ID").AsInteger(), 3);
    EXPECT_EQ(cds.FieldByName("EMPR_RAZAO_SOCIAL").AsString(), "Tres");
    cds.Close();
    EXPECT_EQ(cds.FieldCount(), 0);
}

TEST_F(ProviderEmpresa, TextosBuscadosMaioresQueOCampoSaoCortados) {
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (1, 'Razao social comprida')");
    Liga("SELECT EMPR_ID, EMPR_RAZAO_SOCIAL FROM EMPRESA");
    TIntegerField id(cds, "EMPR_ID");
    TStringField razao(cds, "EMPR_RAZAO_SOCIAL", 5);
    cds.Open();
    EXPECT_EQ(razao.AsString(), "Razao");
    EXPECT_EQ(razao.OldAsString(), "Razao");
}

// The engine fails at a row far into the list: the open fails with the
// engine's own error (as a read row by row raises it), the list stays closed
// and the connection serves on.
TEST_F(ProviderEmpresa, UmErroDoServidorNoMeioDaListaFalhaAAberturaComOMesmoErro) {
    db.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
            "INSERT INTO EMPRESA (EMPR_ID, EMPR_CNPJ) VALUES (:I, IIF(:I = 2500, 'x', :I)); I = I + 1; END END");
    Liga("SELECT EMPR_ID, CAST(EMPR_CNPJ AS INTEGER) AS N FROM EMPRESA ORDER BY EMPR_ID");
    std::string plainError;
    {
        dbx::TSQLQuery plain;
        plain.SQLConnection = conn.get();
        plain.SQL.Add(qry.Text());
        int rows = 0;
        try {
            for (plain.Open(); !plain.Eof(); plain.Next()) ++rows;
        } catch (const dbx::EDBXError& e) {
            plainError = e.Message;
        }
        EXPECT_EQ(rows, 2500);
    }
    ASSERT_FALSE(plainError.empty());
    try {
        cds.Open();
        ADD_FAILURE() << "opened";
    } catch (const dbx::EDBXError& e) {
        EXPECT_EQ(e.Message, plainError);
    }
    EXPECT_FALSE(cds.Active());
    EXPECT_FALSE(qry.Active());
    EXPECT_EQ(cds.RecordCount(), 0);
    qry.SQL.Clear();
    qry.SQL.Add("SELECT EMPR_ID FROM EMPRESA WHERE EMPR_ID < 10");
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 10);
}

// The open's own pass (OpenRewrite) leaves the list exactly as the open
// followed by RewriteTexts: values current and as fetched, the change log,
// the cursor when AfterOpen and AfterScroll fire and after, and the same
// exception, whether the list fits in one block of the pass or spans many,
// with a rewrite that raises in the first block, in a later one, or on the
// last row. The links hear the open once.
TEST_F(Terminais, APassagemDaAberturaDeixaOQueAAberturaSeguidaDaPassagemDeixa) {
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Matriz S/A')");
    db.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2600) DO BEGIN "
            "INSERT INTO TERMINAL VALUES (:I, 0, IIF(MOD(:I, 11) = 0, NULL, 'C' || :I), 'V' || :I, "
            "IIF(MOD(:I, 7) = 0, 'fica', 'H' || :I), 1, NULL, 1); I = I + 1; END END");
    const std::vector<TField*> campos = {&codigo, &validador, &hardware};
    struct Caso {
        const char* nome;
        int linhas;   // TERM_ID below this: the list's rows
        int falha;    // the row (by TERM_ID) whose second field raises; -1: none
    };
    const Caso casos[] = {
        {"no rows", 0, -1},        {"one row", 1, -1},
        {"one block", 1000, -1},   {"many blocks", 2600, -1},
        {"the first row fails", 2600, 0}, {"a row in the second block fails", 2600, 1500},
        {"the last row fails", 2600, 2599},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        qry.SQL.Clear();
        for (const char* line : data::kComandoTerminais) qry.SQL.Add(line);
        qry.SQL.Add("WHERE TERM_ID < " + std::to_string(c.linhas) + " ORDER BY TERM_ID");
        std::vector<std::size_t> chamadas;   // the rows rewrite was called for, in order
        const TClientDataSet::TTextRewrite reescreve = [&](std::size_t linha, std::size_t campo,
                                                         std::string_view t, AnsiString& novo) {
            if (campo == 0) chamadas.push_back(linha);
            if (campo == 1 && int(linha) == c.falha) throw rtl::EConvertError("falhou na " + std::to_string(linha));
            if (t == "fica") return false;
            novo = "d" + std::to_string(campo) + ":" + std::string(t);
            return true;
        };
        // What a caller sees of the list, and where the events found it.
        std::vector<std::string> eventos;
        cds.AfterOpen = [&](TClientDataSet& ds) { eventos.push_back("open at " + std::to_string(ds.RecNo())); };
        cds.AfterScroll = [&](TClientDataSet& ds) { eventos.push_back("scroll at " + std::to_string(ds.RecNo())); };
        auto estado = [&] {
            std::vector<std::string> v{"n=" + std::to_string(cds.RecordCount()),
                                       "changes=" + std::to_string(cds.ChangeCount()),
                                       "recno=" + std::to_string(cds.RecNo()), "bof=" + std::to_string(cds.Bof()),
                                       "eof=" + std::to_string(cds.Eof())};
            for (int r = 0; r < cds.RecordCount(); ++r) {
                std::string linha = termId.DisplayTextAt(r);
                for (TField* f : campos) linha += "|" + (f->IsNullAt(r) ? std::string("<null>") : f->DisplayTextAt(r));
                v.push_back(linha);
            }
            for (int r = 1; r <= cds.RecordCount(); r += 97) {
                cds.SetRecNo(r);
                v.push_back(std::to_string(int(cds.UpdateStatus())) + " " + codigo.OldAsString());
            }
            return v;
        };
        auto abre = [&](bool naAbertura) {
            chamadas.clear();
            eventos.clear();
            std::string erro;
            cds.OpenRewrite = naAbertura ? TClientDataSet::TOpenRewrite{campos, reescreve} : TClientDataSet::TOpenRewrite{};
            try {
                cds.Open();
                if (!naAbertura) {
                    cds.DisableControls();
                    try {
                        cds.RewriteTexts(campos, reescreve, 1);
                    } catch (...) {
                        cds.EnableControls();
                        throw;
                    }
                    cds.EnableControls();
                }
            } catch (const rtl::EConvertError& e) {
                erro = e.Message;
            }
            EXPECT_TRUE(cds.Active());
            std::vector<std::string> visto = {"error: " + erro};
            for (const std::size_t l : chamadas) visto.push_back("rewrite " + std::to_string(l));
            const std::vector<std::string> ocorridos = eventos;
            return std::tuple(visto, ocorridos, estado());
        };
        const auto [vistoDepois, eventosDepois, estadoDepois] = abre(false);
        cds.Close();

        struct Ouvinte : TDataLink {
            std::vector<std::string> log;
            void ActiveChanged() override { log.push_back("active"); }
            void RecordsReset() override { log.push_back("reset"); }
            void RecordChanged(int) override { log.push_back("changed"); }
            void CursorMoved(int, int) override { log.push_back("moved"); }
            void StateChanged() override { log.push_back("state"); }
        } ouvido;
        TDataSource fonte;
        fonte.AddLink(&ouvido);
        fonte.SetDataSet(&cds);
        ouvido.log.clear();
        const auto [vistoAbertura, eventos0, estadoAbertura] = abre(true);
        // The open, then only the moves estado() made.
        ASSERT_FALSE(ouvido.log.empty());
        EXPECT_EQ(ouvido.log.front(), "active");
        EXPECT_EQ(std::count(ouvido.log.begin(), ouvido.log.end(), "reset"), 0);
        EXPECT_EQ(std::count(ouvido.log.begin(), ouvido.log.end(), "active"), 1);
        fonte.SetDataSet(nullptr);
        EXPECT_EQ(vistoAbertura, vistoDepois);
        EXPECT_EQ(estadoAbertura, estadoDepois);
        // AfterOpen before the pass on the first row, then the pass; at the
        // open, the open's events on the row where the pass ends. Only the
        // rows up to a failure are ever handed to rewrite.
        const std::string fim = std::to_string(c.falha >= 0 ? c.falha + 1 : c.linhas);
        std::vector<std::string> esperados{"open at " + fim};
        if (c.falha < 0) esperados.push_back("scroll at " + fim);
        EXPECT_EQ(eventos0, esperados);
        EXPECT_EQ(eventosDepois.front(), "open at " + std::string(c.linhas ? "1" : "0"));
        EXPECT_EQ(int(vistoAbertura.size()) - 1, c.falha >= 0 ? c.falha + 1 : c.linhas);
        cds.Close();
    }
    cds.AfterOpen = nullptr;
    cds.AfterScroll = nullptr;
    cds.OpenRewrite = {};
}
