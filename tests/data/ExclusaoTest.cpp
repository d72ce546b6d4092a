// Removing a terminal: company 0's rows in the three tables, all or nothing,
// chosen by the row's number as fetched; another company's row runs no
// statement; the list keeps a row whose removal failed.
#include <gtest/gtest.h>

#include "data/udmterminal.h"
#include "funcoes/Funcoes.h"
#include "platform/vcl/Themes.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"

namespace {

const char* const kErro = "Erro ao excluir dados da tabela terminal conf.";

class Exclusao : public ::testing::Test {
protected:
    void SetUp() override {
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        amb.Empresa(5, "Filial");
        // Terminal 1 of company 0 and terminal 1 of company 5, each with a
        // configuration and a Z row; terminal 2 of company 0 with none.
        amb.Terminal(1, 0, "a", "b", "c");
        amb.Terminal(1, 5, "d", "e", "f");
        amb.Terminal(2, 0, "g", "h", "i");
        amb.Conf(10, 1, 0);
        amb.Conf(11, 1, 0);
        amb.Conf(12, 1, 5);
        amb.Z(20, 1, 0);
        amb.Z(21, 1, 5);
        dm = std::make_unique<data::TdmTerminal>(nullptr);
        funcoes.SetConexao(&dm->dbTerminal);
        dm->RefFuncoes = &funcoes;
        dm->cdsTerminal.Open();
    }

    // Puts the cursor on the terminal's row.
    void Vai(int id, int empresa) {
        auto& ds = dm->cdsTerminal;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (dm->cdsTerminalTERM_ID.AsInteger() == id && dm->cdsTerminalTERM_EMPR_ID.AsInteger() == empresa) return;
        FAIL() << "no row " << id << "/" << empresa;
    }

    int Linhas(int id, int empresa) const {
        const std::string t = std::to_string(id), e = std::to_string(empresa);
        return amb.db.Count("TERMINAL WHERE TERM_ID = " + t + " AND TERM_EMPR_ID = " + e) +
               amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = " + t + " AND TRCF_TERM_EMPR_ID = " + e) +
               amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = " + t + " AND TERZ_TERM_EMPR_ID = " + e);
    }

    ambiente::Ambiente amb;
    funcoes::TFuncoes funcoes;
    std::unique_ptr<data::TdmTerminal> dm;
};

TEST_F(Exclusao, RemoveOTerminalDaEmpresa0ComSuasLinhas) {
    Vai(1, 0);
    const int n = dm->cdsTerminal.RecordCount();
    dm->cdsTerminal.Delete();
    EXPECT_EQ(dm->cdsTerminal.RecordCount(), n - 1);
    EXPECT_EQ(Linhas(1, 0), 0);
    // Company 5's terminal of the same number, its configuration and Z rows
    // are untouched.
    EXPECT_EQ(Linhas(1, 5), 3);
    EXPECT_EQ(Linhas(2, 0), 1);
}

TEST_F(Exclusao, TerminalDeOutraEmpresaNaoRodaComandoEFicaNaLista) {
    respondedor::Respondedor r({"OK"});
    Vai(1, 5);
    const int linha = dm->cdsTerminal.RecNo();
    const int n = dm->cdsTerminal.RecordCount();
    const auto comandos = dm->dbTerminal.StatementCount();
    EXPECT_THROW(dm->cdsTerminal.Delete(), rtl::EAbort);
    EXPECT_EQ(dm->dbTerminal.StatementCount(), comandos);
    // Neither company's rows changed: the literal 0 would have reached
    // company 0's terminal 1.
    EXPECT_EQ(Linhas(1, 5), 3);
    EXPECT_EQ(Linhas(1, 0), 4);
    EXPECT_EQ(dm->cdsTerminal.RecordCount(), n);
    EXPECT_EQ(dm->cdsTerminal.RecNo(), linha);
    EXPECT_EQ(dm->cdsTerminalTERM_EMPR_ID.AsInteger(), 5);
    ASSERT_EQ(r.Vistos().size(), 1u);
    const QStringList linhas = r.Vistos()[0].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << r.Vistos()[0].texto.toStdString();
    EXPECT_EQ(linhas[0].toStdString(), kErro);
    EXPECT_EQ(linhas[1], QString::fromLatin1("O terminal 1 pertence \xE0 empresa 5; aqui s\xF3 s\xE3o exclu\xED"
                                             "dos os terminais da empresa 0."));
}

TEST_F(Exclusao, OsComandosSaoOsTresDaTabelaComAEmpresa0) {
    // The statements as the database hears them, caught by a trigger per
    // table that notes its row's company; with company 0 in each third line
    // only company 0's rows are reached.
    amb.db.Exec("CREATE TABLE VISTOS (TABELA VARCHAR(20), EMPRESA INTEGER)");
    amb.db.Exec("CREATE TRIGGER V1 FOR TERMINAL_CONF AFTER DELETE AS BEGIN "
                "INSERT INTO VISTOS VALUES ('TERMINAL_CONF', OLD.TRCF_TERM_EMPR_ID); END");
    amb.db.Exec("CREATE TRIGGER V2 FOR TERMINAL_Z AFTER DELETE AS BEGIN "
                "INSERT INTO VISTOS VALUES ('TERMINAL_Z', OLD.TERZ_TERM_EMPR_ID); END");
    amb.db.Exec("CREATE TRIGGER V3 FOR TERMINAL AFTER DELETE AS BEGIN "
                "INSERT INTO VISTOS VALUES ('TERMINAL', OLD.TERM_EMPR_ID); END");
    dm = std::make_unique<data::TdmTerminal>(nullptr);
    funcoes.SetConexao(&dm->dbTerminal);
    dm->RefFuncoes = &funcoes;
    dm->cdsTerminal.Open();
    Vai(1, 0);
    dm->cdsTerminal.Delete();
    EXPECT_EQ(amb.db.Count("VISTOS WHERE EMPRESA <> 0"), 0);
    EXPECT_EQ(amb.db.Count("VISTOS WHERE TABELA = 'TERMINAL_CONF'"), 2);
    EXPECT_EQ(amb.db.Count("VISTOS WHERE TABELA = 'TERMINAL_Z'"), 1);
    EXPECT_EQ(amb.db.Count("VISTOS WHERE TABELA = 'TERMINAL'"), 1);
}

TEST_F(Exclusao, TerminalSemConfiguracaoNemZ) {
    Vai(2, 0);
    dm->cdsTerminal.Delete();
    EXPECT_EQ(Linhas(2, 0), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 2);
}

TEST_F(Exclusao, NumeroDigitadoNaGradeNaoEscolheOQueSeApaga) {
    Vai(2, 0);
    dm->cdsTerminal.Edit();
    dm->cdsTerminalTERM_ID.SetAsInteger(1);
    dm->cdsTerminal.Post();
    dm->cdsTerminal.Delete();
    EXPECT_EQ(Linhas(2, 0), 0);
    EXPECT_EQ(Linhas(1, 0), 4);
}

TEST_F(Exclusao, LinhaSoDaGradeNaoRodaComando) {
    dm->cdsTerminal.Append();
    dm->cdsTerminalTERM_ID.SetAsInteger(1);
    dm->cdsTerminalTERM_EMPR_ID.SetAsInteger(0);
    dm->cdsTerminal.Post();
    const auto comandos = dm->dbTerminal.StatementCount();
    dm->cdsTerminal.Delete();
    EXPECT_EQ(dm->dbTerminal.StatementCount(), comandos);
    EXPECT_EQ(Linhas(1, 0), 4);
}

TEST_F(Exclusao, FalhaNoSegundoComandoDesfazOPrimeiro) {
    amb.db.Exec("CREATE EXCEPTION E_TESTE 'Z bloqueado'");
    amb.db.Exec("CREATE TRIGGER T_TESTE FOR TERMINAL_Z BEFORE DELETE AS BEGIN EXCEPTION E_TESTE; END");
    // The trigger is seen by a fresh attachment.
    dm = std::make_unique<data::TdmTerminal>(nullptr);
    funcoes.SetConexao(&dm->dbTerminal);
    dm->RefFuncoes = &funcoes;
    dm->cdsTerminal.Open();
    respondedor::Respondedor r({"OK"});
    Vai(1, 0);
    const int linha = dm->cdsTerminal.RecNo();
    const int n = dm->cdsTerminal.RecordCount();
    EXPECT_THROW(dm->cdsTerminal.Delete(), rtl::EAbort);
    EXPECT_EQ(Linhas(1, 0), 4);  // TERMINAL_CONF's rows are back as well
    EXPECT_EQ(dm->cdsTerminal.RecordCount(), n);
    EXPECT_EQ(dm->cdsTerminal.RecNo(), linha);
    EXPECT_EQ(dm->cdsTerminalTERM_ID.AsInteger(), 1);
    ASSERT_EQ(r.Vistos().size(), 1u);
    // The fixed message, then the database's own text on one line.
    const QStringList linhas = r.Vistos()[0].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << r.Vistos()[0].texto.toStdString();
    EXPECT_EQ(linhas[0].toStdString(), kErro);
    EXPECT_NE(linhas[1].indexOf("E_TESTE; Z bloqueado; At trigger 'T_TESTE'"), -1) << linhas[1].toStdString();
    EXPECT_NE(r.Vistos()[0].titulo.indexOf("Morvane Sistemas Comerciais ["), -1);
}

TEST_F(Exclusao, BloqueioDeOutraConexaoFalhaDentroDoPrazo) {
    // A second program holds the terminal's row.
    testsupport::RowLock outra(amb.db, "UPDATE TERMINAL SET TERM_ATIVO = 0 WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0");

    dm->dbTerminal.Close();
    dm->dbTerminal.Params.SetValues("LockTimeout", "1");
    respondedor::Respondedor r({"OK"});
    Vai(1, 0);
    EXPECT_THROW(dm->cdsTerminal.Delete(), rtl::EAbort);
    ASSERT_EQ(r.Vistos().size(), 1u);
    EXPECT_EQ(r.Vistos()[0].texto, QString::fromLatin1(kErro) + "\n" + QString::fromLatin1("O terminal est\xE1 em uso por outro programa; espere que ele o libere e tente de novo."));
    EXPECT_EQ(dm->cdsTerminalTERM_ID.AsInteger(), 1);
    EXPECT_EQ(dm->cdsTerminalTERM_EMPR_ID.AsInteger(), 0);

    // Released, the same removal goes through.
    outra.Release();
    EXPECT_EQ(Linhas(1, 0), 4);
    dm->cdsTerminal.Delete();
    EXPECT_EQ(Linhas(1, 0), 0);
    EXPECT_EQ(r.Vistos().size(), 1u);
}

TEST_F(Exclusao, DuasRemocoesSeguidas) {
    Vai(1, 0);
    dm->cdsTerminal.Delete();
    Vai(2, 0);
    dm->cdsTerminal.Delete();
    EXPECT_EQ(Linhas(1, 0) + Linhas(2, 0), 0);
    EXPECT_EQ(Linhas(1, 5), 3);
    EXPECT_EQ(dm->cdsTerminal.RecordCount(), 1);
}

TEST_F(Exclusao, ListaVaziaOuFechadaRecusaSemComando) {
    Vai(1, 0);
    dm->cdsTerminal.Delete();
    Vai(2, 0);
    dm->cdsTerminal.Delete();
    // Company 5's row cannot be removed here; without its EMPRESA row the
    // list leaves it out.
    dm->cdsTerminal.Close();
    amb.db.Exec("DELETE FROM EMPRESA WHERE EMPR_ID = 5");
    dm->cdsTerminal.Open();
    ASSERT_EQ(dm->cdsTerminal.RecordCount(), 0);
    const auto comandos = dm->dbTerminal.StatementCount();
    try {
        dm->cdsTerminal.Delete();
        ADD_FAILURE() << "an empty list deleted";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Cannot perform this operation on an empty dataset");
    }
    dm->cdsTerminal.Close();
    try {
        dm->cdsTerminal.Delete();
        ADD_FAILURE() << "a closed list deleted";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Cannot perform this operation on a closed dataset");
    }
    EXPECT_EQ(dm->dbTerminal.StatementCount(), comandos);
}

}  // namespace
