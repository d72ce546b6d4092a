// Faults end to end against a real Firebird server on loopback: the server
// down when the program starts, a password the server refuses, and a row
// lock held by a second client while the operator removes the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Forms.h"
#include "tests/faults/Falhas.h"
#include "tests/forms/Respondedor.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/Loja.h"
#include "tests/support/TestDatabase.h"
#include "tools/CifraReferencia.h"

namespace {

using forms::fTerminal;

const QString kErroExclusao = QStringLiteral("Erro ao excluir dados da tabela terminal conf.");
const QString kEmUso =
    QString::fromLatin1("O terminal est\xE1 em uso por outro programa; espere que ele o libere e tente de novo.");
const QString kPergunta =
    QString::fromUtf8("Os registros da tabela terminal e da terminal conf. ser\u00e3o apagados!\nDeseja Continuar?");

class FalhaServidor : public testsupport::JanelaFixture {
protected:
    void SetUp() override {
        TESTSUPPORT_REQUIRE_SERVER();
        programa.Prepara("falhas-servidor");
        EscreveIni(server.Password());
    }
    void TearDown() override {
        // No dialog carried either password.
        for (const auto& d : resp.Vistos())
            for (const std::string& s : {server.Password(), outraSenha}) {
                if (s.empty()) continue;
                EXPECT_FALSE(d.texto.contains(QString::fromStdString(s), Qt::CaseInsensitive));
                EXPECT_FALSE(d.titulo.contains(QString::fromStdString(s), Qt::CaseInsensitive));
            }
        vcl::Application.FreeForms();
        EXPECT_EQ(fTerminal, nullptr);
    }

    void EscreveIni(const std::string& senha) { programa.EscreveIni(senha, 1); }
    std::unique_ptr<dbx::TSQLConnection> Conecta() {
        auto c = std::make_unique<dbx::TSQLConnection>();
        server.Configure(*c, "loja");
        c->Open();
        return c;
    }
    std::string Retrato() { return falhas::Retrato(*Conecta()); }

    int LinhasDaGrade() { return fTerminal->grdTerminal->model()->rowCount(); }

    // One error box at start-up naming what failed, an empty list whose
    // remove button gets only the closed list's refusal, and a window that
    // still answers and closes.
    void UmErroEJanelaVazia(const char* fragmento) {
        EXPECT_EQ(ErrosMostrados(), 1);
        ASSERT_EQ(resp.Vistos().size(), 1u);
        const QString texto = resp.Vistos()[0].texto;
        EXPECT_EQ(resp.Vistos()[0].titulo.toStdString(), vcl::Application.Title());
        EXPECT_NE(texto.indexOf(QString::fromLatin1(fragmento)), -1) << texto.toStdString();
        EXPECT_TRUE(fTerminal->isVisible());
        EXPECT_EQ(LinhasDaGrade(), 0);
    }
    void Usavel() {
        const size_t antes = resp.Vistos().size();
        resp.Plan("Yes");
        resp.Plan("OK");
        fTerminal->btnExcluir->Click();
        ASSERT_EQ(resp.Vistos().size(), antes + 2);
        EXPECT_EQ(resp.Vistos()[antes].texto, kPergunta);
        EXPECT_EQ(resp.Vistos()[antes + 1].texto, "Cannot perform this operation on a closed dataset.");
        QTimer::singleShot(0, [] { fTerminal->btnFechar->Click(); });
        vcl::Application.Run();
        EXPECT_FALSE(fTerminal && fTerminal->isVisible());
    }

    testsupport::FbServer server;
    testsupport::ProgramaNaLoja programa{server};
    std::string outraSenha;
};

// The server is down when the program starts: one error box that says the
// server cannot be reached, then an empty window. The list stays empty once
// the server is back (it is fetched at start-up only); the window still
// works and closes, and the database is as it was.
TEST_F(FalhaServidor, ParadoAntesDaPartida) {
    const std::string antes = Retrato();
    server.Stop();
    Abre();
    UmErroEJanelaVazia("Unable to complete network request to host");
    EXPECT_NE(resp.Vistos()[0].texto.indexOf("127.0.0.1"), -1) << resp.Vistos()[0].texto.toStdString();
    server.Start();
    EXPECT_EQ(LinhasDaGrade(), 0);
    Usavel();
    EXPECT_EQ(Retrato(), antes);
}

// A password the server refuses: the box says so, and shows neither the
// password given nor the right one.
TEST_F(FalhaServidor, SenhaRecusada) {
    outraSenha = falhas::NovaSenha();
    EscreveIni(outraSenha);
    const std::string antes = Retrato();
    Abre();
    UmErroEJanelaVazia("user name and password are not defined");
    Usavel();
    EXPECT_EQ(Retrato(), antes);
}

// A second client holds the terminal's Z row. The removal from the window
// reports the one fixed message, keeps the row in the list and all three
// tables as they were; released, the same removal goes through.
TEST_F(FalhaServidor, BloqueioDeOutroClienteDuranteARemocao) {
    Abre();
    ASSERT_EQ(ErrosMostrados(), 0);
    ASSERT_EQ(LinhasDaGrade(), 3);
    const std::string antes = Retrato();

    auto outro = Conecta();
    dbx::TDBXTransaction* t = outro->BeginTransaction();
    dbx::TSQLQuery q;
    q.SQLConnection = outro.get();
    q.SQL = {"UPDATE TERMINAL_Z SET TERZ_NUMERO = 7 WHERE TERZ_TERM_ID = 2"};
    q.ExecSQL();

    auto& ds = data::dmTerminal->cdsTerminal;
    for (ds.First(); data::dmTerminal->cdsTerminalTERM_ID.AsInteger() != 2;) ds.Next();
    ASSERT_NO_FATAL_FAILURE(RemocaoQueFalha(2u, kErroExclusao, kEmUso));
    EXPECT_EQ(LinhasDaGrade(), 3);
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), 2);

    outro->RollbackFreeAndNil(t);
    EXPECT_EQ(Retrato(), antes);
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().size(), 3u);
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(LinhasDaGrade(), 2);
    auto c = Conecta();
    dbx::TSQLQuery n;
    n.SQLConnection = c.get();
    n.SQL = {"SELECT (SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 2) + "
             "(SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 2) + "
             "(SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_ID = 2), "
             "(SELECT COUNT(*) FROM TERMINAL) + (SELECT COUNT(*) FROM TERMINAL_CONF) + "
             "(SELECT COUNT(*) FROM TERMINAL_Z) FROM RDB$DATABASE"};
    n.Open();
    EXPECT_EQ(n.Fields(0).AsInteger(), 0);
    EXPECT_EQ(n.Fields(1).AsInteger(), 6);
    n.Close();
    c->Close();
    QTimer::singleShot(0, [] { fTerminal->btnFechar->Click(); });
    vcl::Application.Run();
    EXPECT_FALSE(fTerminal && fTerminal->isVisible());
}

}  // namespace
