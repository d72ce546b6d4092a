// The window against a real Firebird server on loopback: the server goes
// away while the window is open, then comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTest>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Forms.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"
#include "tests/support/FbServer.h"
#include "tests/support/Loja.h"

namespace {

using forms::fTerminal;

const QString kErro = QStringLiteral("Erro ao excluir dados da tabela terminal conf.");

class JanelaServidor : public ::testing::Test {
protected:
    void SetUp() override {
        TESTSUPPORT_REQUIRE_SERVER();
        programa.Prepara("janela-servidor");
        programa.EscreveIni(server.Password(), 2);
    }
    void TearDown() override { vcl::Application.FreeForms(); }

    int Conta(const std::string& from) {
        dbx::TSQLConnection c;
        server.Configure(c, "loja");
        c.Open();
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL = {"SELECT COUNT(*) FROM " + from};
        q.Open();
        return q.Fields(0).AsInteger();
    }
    int Linhas(int id) {
        const std::string n = std::to_string(id);
        return Conta("TERMINAL WHERE TERM_ID = " + n) + Conta("TERMINAL_CONF WHERE TRCF_TERM_ID = " + n) +
               Conta("TERMINAL_Z WHERE TERZ_TERM_ID = " + n);
    }

    testsupport::FbServer server;
    testsupport::ProgramaNaLoja programa{server};
};

TEST_F(JanelaServidor, ServidorParadoDepoisDeAbertaEDepoisDeVolta) {
    respondedor::Respondedor r;
    vcl::Application.CreateForm(fTerminal);
    ASSERT_NE(fTerminal, nullptr);
    fTerminal->show();
    auto& lista = data::dmTerminal->cdsTerminal;
    ASSERT_EQ(lista.RecordCount(), 3);
    EXPECT_TRUE(r.Vistos().empty());

    // The server goes away: the removal reports it, keeps the row, and the
    // window carries on.
    server.Stop();
    lista.First();
    r.Plan("Yes");
    r.Plan("OK");
    fTerminal->btnExcluir->Click();
    ASSERT_EQ(r.Vistos().size(), 2u);
    EXPECT_EQ(r.Vistos()[1].texto, kErro + "\n" +
                                       QString::fromLatin1("N\xE3o foi poss\xEDvel falar com o servidor do banco de dados; "
                                                           "nada foi exclu\xED" "do. Verifique a rede e o servidor e "
                                                           "tente de novo."));
    EXPECT_EQ(r.Extras(), 0);
    EXPECT_EQ(lista.RecordCount(), 3);
    EXPECT_TRUE(fTerminal->isVisible());
    for (const auto& d : r.Vistos()) EXPECT_EQ(d.texto.indexOf(QString::fromStdString(server.Password())), -1);

    // Back again: nothing was removed by halves, and the next removal works
    // on the same connection settings.
    server.Restart();
    EXPECT_EQ(Linhas(1), 3);
    EXPECT_EQ(Conta("TERMINAL"), 3);
    lista.First();
    const int id = data::dmTerminal->cdsTerminalTERM_ID.AsInteger();
    // The failed removal let the dead attachment go: this one connects anew.
    r.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(r.Vistos().size(), 3u);
    EXPECT_EQ(r.Extras(), 0);
    EXPECT_EQ(lista.RecordCount(), 2);
    EXPECT_EQ(Linhas(id), 0);
    EXPECT_EQ(Conta("TERMINAL"), 2);
}

}  // namespace
