// The removal names the terminal it is about and, when it fails, says why:
// the real window over an embedded database, the failures made for real
// (another removal of the same terminal first, a stored value the
// connection's character set cannot read), and a terminal another program
// removed a moment before, which leaves the list and keeps no entry.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <QTest>

#include "tests/support/JanelaFixture.h"

namespace {

namespace fs = std::filesystem;
using forms::fTerminal;

const QString kErro = QStringLiteral("Erro ao excluir dados da tabela terminal conf.");
const QString kPergunta =
    QString::fromUtf8("Os registros da tabela terminal e da terminal conf. ser\u00e3o apagados!\nDeseja Continuar?");

class RemocaoDita : public testsupport::JanelaNoBanco {
protected:
    // Terminals 1 to 4 of company 0 and 1 to 4 of company 1, with the same
    // codes: look-alikes in the grid, where the company is hidden.
    void Povoa(const std::string& iniExtra = {}) {
        amb.EscreveIni(ambiente::IniPadrao() + iniExtra);
        amb.Empresa(0, "Matriz");
        amb.Empresa(1, "Filial");
        int id = 1;
        for (int empresa = 0; empresa <= 1; ++empresa)
            for (int t = 1; t <= 4; ++t, ++id) {
                const std::string codigo = "PDV-0000" + std::to_string(t);
                amb.Terminal(t, empresa, codigo.c_str(), "v", "h");
                amb.Conf(id, t, empresa);
                amb.Z(id, t, empresa);
            }
    }
    size_t Entradas() const {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(amb.PastaDoDiario(), ec); !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }
    // The three statements of a removal of company 0's terminal, on a
    // connection of another program, in its open transaction.
    static void RemoveNaOutra(dbx::TSQLConnection& c, int id) {
        const std::string n = std::to_string(id);
        for (const std::string& sql : {"DELETE FROM TERMINAL_CONF WHERE TRCF_TERM_ID = " + n + " AND TRCF_TERM_EMPR_ID = 0",
                                       "DELETE FROM TERMINAL_Z WHERE TERZ_TERM_ID = " + n + " AND TERZ_TERM_EMPR_ID = 0",
                                       "DELETE FROM TERMINAL WHERE TERM_ID = " + n + " AND TERM_EMPR_ID = 0"}) {
            dbx::TSQLQuery q;
            q.SQLConnection = &c;
            q.SQL = {sql};
            q.ExecSQL();
        }
    }
};

// The question's text, read from the dialog, names the current terminal;
// the look-alike of the other company is told apart by its company.
TEST_F(RemocaoDita, APerguntaNomeiaOTerminal) {
    Povoa();
    Abre();
    struct Caso {
        int id, empresa;
        const char* linha;
    };
    for (const Caso& c : {Caso{3, 0, "Terminal 3 \u2014 PDV-00003, empresa 0"},
                          Caso{3, 1, "Terminal 3 \u2014 PDV-00003, empresa 1"},
                          Caso{1, 1, "Terminal 1 \u2014 PDV-00001, empresa 1"}}) {
        SCOPED_TRACE(c.linha);
        Vai(c.id, c.empresa);
        resp.Plan("No");
        fTerminal->btnExcluir->Click();
        ASSERT_FALSE(resp.Vistos().empty());
        EXPECT_EQ(resp.Vistos().back().texto, kPergunta + "\n" + QString::fromUtf8(c.linha));
    }
    // A row only added in the grid has no terminal to name.
    fTerminal->grdTerminal->setFocus();
    QTest::keyClick(fTerminal->grdTerminal, Qt::Key_Insert);
    resp.Plan("No");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().back().texto, kPergunta);
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 8);
}

// Another program removed the terminal a moment before (committed): the
// statements reach no row, no error is shown, no entry is kept, and the row
// leaves the list.
TEST_F(RemocaoDita, TerminalJaRemovidoSaiDaListaSemEntrada) {
    Povoa();
    Abre();
    Vai(2, 0);
    {
        auto outra = amb.db.Connect();
        dbx::TDBXTransaction* t = outra->BeginTransaction();
        RemoveNaOutra(*outra, 2);
        outra->CommitFreeAndNil(t);
    }
    const int linhas = Lista().RecordCount();
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().size(), 1u);   // the question only
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(Lista().RecordCount(), linhas - 1);
    EXPECT_EQ(Entradas(), 0u);
    // Company 1's terminal 2 and the rest untouched.
    EXPECT_EQ(amb.db.Count("TERMINAL"), 7);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = 2 AND TERM_EMPR_ID = 1"), 1);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), 7);
}

// Two removals of the same terminal: the other one deletes it first and
// commits while this one waits on its rows. This one fails, and says that
// another removal came first; no entry is kept.
TEST_F(RemocaoDita, OutraRemocaoDoMesmoTerminalVeioAntes) {
    Povoa("LockTimeout=10\r\n");
    Abre();
    Vai(3, 0);
    auto outra = amb.db.Connect();
    dbx::TDBXTransaction* t = outra->BeginTransaction();
    RemoveNaOutra(*outra, 3);
    // Committed while the window's removal waits on the rows it holds.
    std::thread comita([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        outra->CommitFreeAndNil(t);
    });
    resp.Plan("Yes");
    resp.Plan("OK");
    fTerminal->btnExcluir->Click();
    comita.join();
    ASSERT_EQ(resp.Vistos().size(), 2u);
    EXPECT_EQ(resp.Vistos()[1].texto,
              kErro + "\n" +
                  QString::fromLatin1(
                      "Outra remo\xE7\xE3o deste terminal veio antes desta: ele j\xE1 n\xE3o est\xE1 no banco de dados."));
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(Entradas(), 0u);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 7);
}

// A column of ISO8859_1 holds a byte Windows-1252 lacks (0x81): the journal
// cannot read the terminal's row through the WIN1252 connection. The
// removal fails before any delete and says so.
TEST_F(RemocaoDita, ValorQueOConjuntoDaConexaoNaoLe) {
    Povoa();
    amb.db.Exec("ALTER TABLE TERMINAL ADD X_LATIN1 VARCHAR(4) CHARACTER SET ISO8859_1");
    amb.db.Exec("UPDATE TERMINAL SET X_LATIN1 = CAST(x'418142' AS VARCHAR(4) CHARACTER SET ISO8859_1) "
                "WHERE TERM_ID = 4 AND TERM_EMPR_ID = 0");
    Abre();
    Vai(4, 0);
    ASSERT_NO_FATAL_FAILURE(RemocaoQueFalha(
        2u, kErro,
        QString::fromLatin1("Um valor gravado deste terminal n\xE3o pode ser lido no conjunto de caracteres da "
                            "conex\xE3o; chame o respons\xE1vel pelo banco de dados.")));
    EXPECT_EQ(Entradas(), 0u);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 8);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = 4 AND TRCF_TERM_EMPR_ID = 0"), 1);
}

}  // namespace
