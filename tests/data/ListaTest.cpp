// The terminal list: every terminal of every listed company, deciphered, in
// the server's order; and what a value that cannot be deciphered does.
#include <gtest/gtest.h>

#include <vector>

#include "data/udmterminal.h"
#include "funcoes/Funcoes.h"
#include "tests/data/Ambiente.h"

namespace {

struct Linha {
    int id, empresa;
    std::string codigo, validador, hardware;
    bool operator==(const Linha&) const = default;
};

std::vector<Linha> LeLista(data::TdmTerminal& dm) {
    std::vector<Linha> r;
    auto& ds = dm.cdsTerminal;
    ds.First();
    while (!ds.Eof()) {
        r.push_back({dm.cdsTerminalTERM_ID.AsInteger(), dm.cdsTerminalTERM_EMPR_ID.AsInteger(),
                     dm.cdsTerminalTERM_CODIGO.AsString(), dm.cdsTerminalTERM_VALIDADOR.AsString(),
                     dm.cdsTerminalTERM_HARDWARE.AsString()});
        ds.Next();
    }
    return r;
}

class Lista : public ::testing::Test {
protected:
    void Abre() {
        dm = std::make_unique<data::TdmTerminal>(nullptr, std::move(adiantada));
        dm->RefFuncoes = &funcoes;
        dm->cdsTerminal.Close();
        dm->cdsTerminal.Open();
    }
    ambiente::Ambiente amb;
    funcoes::TFuncoes funcoes;
    // What the next Abre's module adopts, if anything.
    data::TConexaoAdiantada adiantada;
    std::unique_ptr<data::TdmTerminal> dm;
};

TEST_F(Lista, TodasAsEmpresasComCadastroDecifradasNaOrdemDoServidor) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Empresa(5, "Filial");
    // Bytes 0x80-0xFF and the longest text the stored column holds (62
    // characters encipher to 126).
    const std::string longo = std::string("Caf\xE9 \x80\x9F\xFF ") + std::string(53, 'x');
    ASSERT_EQ(longo.size(), 62u);
    amb.Terminal(1, 0, "CX-01", "VAL1", "HW-AAAA");
    amb.Terminal(2, 5, "CX-02", "", "HW-B", "0");
    amb.Terminal(3, 0, longo.c_str(), nullptr, "h", "NULL");
    amb.Terminal(4, 9, "sem empresa", "x", "y");  // company 9 has no EMPRESA row
    amb.Terminal(1, 5, "mesmo numero", "v", "w");
    Abre();

    // The server's own order for the same statement.
    auto c = amb.db.Connect();
    dbx::TSQLQuery q;
    q.SQLConnection = c.get();
    q.SQL = dm->qryTerminal.SQL;
    q.Open();
    std::vector<std::pair<int, int>> ordem;
    for (; !q.Eof(); q.Next()) ordem.emplace_back(q.FieldByName("TERM_ID").AsInteger(), q.FieldByName("TERM_EMPR_ID").AsInteger());
    q.Close();

    const std::vector<Linha> esperado_por_chave = {
        {1, 0, "CX-01", "VAL1", "HW-AAAA"}, {2, 5, "CX-02", "", "HW-B"}, {3, 0, longo, "", "h"},
        {1, 5, "mesmo numero", "v", "w"}};
    std::vector<Linha> esperado;
    for (auto [id, emp] : ordem)
        for (const auto& l : esperado_por_chave)
            if (l.id == id && l.empresa == emp) esperado.push_back(l);
    ASSERT_EQ(esperado.size(), 4u);
    EXPECT_EQ(LeLista(*dm), esperado);
    EXPECT_EQ(dm->cdsTerminal.State(), datasnap::TDataSetState::dsBrowse);
    // Nothing of this went to the database: the stored texts are still enciphered.
    EXPECT_EQ(amb.db.Scalar("SELECT TERM_CODIGO FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0").size(), 12u);
}

// As the program starts: the list's statement opened with the attach ahead
// is what the list's open takes over, with the same list and current row;
// a value that cannot be deciphered still fails the open the same way.
TEST_F(Lista, AbertaComOAttachAdiantadoEAMesmaLista) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    for (int i = 1; i <= 40; ++i) amb.Terminal(i, 0, ("CX-" + std::to_string(i)).c_str(), "v", "h");
    for (const bool indecifravel : {false, true}) {
        SCOPED_TRACE(indecifravel ? "a value that cannot be deciphered" : "every value deciphered");
        if (indecifravel) amb.TerminalBruto(41, 0, "nao e cifra", "", "");
        auto abre = [&] {
            std::string falha;
            try {
                Abre();
            } catch (const std::exception& e) {
                falha = e.what();
            }
            return falha;
        };
        const std::string falhaSem = abre();
        const int atualSem = dm->cdsTerminal.RecNo();
        const std::vector<Linha> sem = LeLista(*dm);
        EXPECT_EQ(dm->dbTerminal.OpenedAheadCount(), 0u);
        dm.reset();

        adiantada = data::TConexaoAdiantada::Inicia();
        ASSERT_TRUE(adiantada.Iniciada());
        EXPECT_EQ(abre(), falhaSem);
        EXPECT_EQ(dm->dbTerminal.OpenedAheadCount(), 1u);
        EXPECT_EQ(dm->cdsTerminal.RecNo(), atualSem);
        EXPECT_EQ(LeLista(*dm), sem);
        EXPECT_EQ(sem.size(), indecifravel ? 41u : 40u);
        EXPECT_EQ(falhaSem.empty(), !indecifravel);
        dm.reset();
    }
}

TEST_F(Lista, BrancosEmVoltaDoValorGuardadoSaoRemovidos) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    const std::string cifra = cifra_ref::Cifrar("abc", 7);
    amb.TerminalBruto(1, 0, "  " + cifra + "  ", "\t" + cifra, "");
    Abre();
    ASSERT_EQ(dm->cdsTerminal.RecordCount(), 1);
    EXPECT_EQ(dm->cdsTerminalTERM_CODIGO.AsString(), "abc");
    EXPECT_EQ(dm->cdsTerminalTERM_VALIDADOR.AsString(), "abc");
    EXPECT_EQ(dm->cdsTerminalTERM_HARDWARE.AsString(), "");
}

TEST_F(Lista, TabelaVaziaAbreVazia) {
    amb.EscreveIniPadrao();
    Abre();
    EXPECT_TRUE(dm->cdsTerminal.Active());
    EXPECT_EQ(dm->cdsTerminal.RecordCount(), 0);
}

// A value that cannot be deciphered keeps its stored text; every other row
// and column is deciphered, no row stays in edit, and the first failure is
// reported once after the pass.
TEST_F(Lista, ValorIndecifravelNaoInterrompeAPassagem) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Terminal(1, 0, "antes", "a", "b");
    amb.TerminalBruto(2, 0, cifra_ref::Cifrar("ok", 3), "ZZ12", "4G");
    amb.Terminal(3, 0, "depois", "c", "d");
    dm = std::make_unique<data::TdmTerminal>(nullptr);
    dm->RefFuncoes = &funcoes;
    try {
        dm->cdsTerminal.Open();
        FAIL() << "the failure was not reported";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message, "'$ZZ' is not a valid integer value");
    }
    ASSERT_TRUE(dm->cdsTerminal.Active());
    EXPECT_EQ(dm->cdsTerminal.State(), datasnap::TDataSetState::dsBrowse);
    std::vector<Linha> lista = LeLista(*dm);
    std::sort(lista.begin(), lista.end(), [](const Linha& a, const Linha& b) { return a.id < b.id; });
    const std::vector<Linha> esperado = {
        {1, 0, "antes", "a", "b"}, {2, 0, "ok", "ZZ12", "4G"}, {3, 0, "depois", "c", "d"}};
    EXPECT_EQ(lista, esperado);
}

// A long list is deciphered by several threads side by side: what is
// reported is still the first failure in the list's order (here the one met
// last in time: its row comes late in the first part, the other row opens
// the second), and every other value is deciphered.
TEST_F(Lista, ListaLongaRelataAPrimeiraFalhaNaOrdemDaLista) {
    constexpr int kTerminais = 40000;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    const auto cifrado = [](const char* s) { return "'" + ambiente::Ambiente::Aspas(cifra_ref::Cifrar(s)) + "'"; };
    amb.db.Exec("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(kTerminais) +
                ") DO BEGIN INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, "
                "TERM_HARDWARE, TERM_ATIVO) VALUES (:i, 0, " + cifrado("cod") + ", " + cifrado("val") + ", " +
                cifrado("hw") + ", 1); i = i + 1; END END");
    amb.db.Exec("UPDATE TERMINAL SET TERM_VALIDADOR = 'ZZ12' WHERE TERM_ID = 19000");
    amb.db.Exec("UPDATE TERMINAL SET TERM_CODIGO = '4G' WHERE TERM_ID = 20001");
    dm = std::make_unique<data::TdmTerminal>(nullptr);
    dm->RefFuncoes = &funcoes;
    std::string erro;
    try {
        dm->cdsTerminal.Open();
    } catch (const rtl::Exception& e) {
        erro = e.Message;
    }
    ASSERT_TRUE(dm->cdsTerminal.Active());
    EXPECT_EQ(dm->cdsTerminal.State(), datasnap::TDataSetState::dsBrowse);
    const std::vector<Linha> lista = LeLista(*dm);
    ASSERT_EQ(lista.size(), std::size_t(kTerminais));
    int antes = -1, depois = -1;   // list positions of the two bad rows
    for (int i = 0; i < kTerminais; ++i) {
        const Linha& l = lista[std::size_t(i)];
        if (l.id == 19000) antes = i;
        if (l.id == 20001) depois = i;
        if (l.id != 19000 && l.id != 20001) {
            ASSERT_EQ(l.codigo, "cod") << l.id;
            ASSERT_EQ(l.validador, "val") << l.id;
            ASSERT_EQ(l.hardware, "hw") << l.id;
        }
    }
    ASSERT_GE(antes, 0);
    ASSERT_GE(depois, 0);
    EXPECT_EQ((Linha{19000, 0, "cod", "ZZ12", "hw"}), lista[std::size_t(antes)]);
    EXPECT_EQ((Linha{20001, 0, "4G", "val", "hw"}), lista[std::size_t(depois)]);
    // The failure of whichever bad row comes first in the list.
    const std::string doValidador = "'$ZZ' is not a valid integer value";
    if (antes < depois) EXPECT_EQ(erro, doValidador);
    else EXPECT_NE(erro, doValidador);
    EXPECT_FALSE(erro.empty());
}

TEST_F(Lista, SemIniAListaNaoAbre) {

    dm = std::make_unique<data::TdmTerminal>(nullptr);
    dm->RefFuncoes = &funcoes;
    EXPECT_THROW(dm->cdsTerminal.Open(), rtl::Exception);
    EXPECT_FALSE(dm->cdsTerminal.Active());
}

}  // namespace
