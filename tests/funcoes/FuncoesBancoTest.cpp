// TFuncoes's database helpers against throwaway embedded databases:
// SelectLista, the Integracao cache and the Omie credentials.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>

#include "forms/ufTerminal.h"
#include "funcoes/Funcoes.h"
#include "platform/win/CodePage.h"
#include "tests/support/TestDatabase.h"

namespace {

using funcoes::TFuncoes;

// The message a statement's failure carries, straight from the query layer.
std::string FalhaDe(dbx::TSQLConnection& c, const rtl::TStringList& linhas) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Assign(linhas);
    try {
        q.Open();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "the statement did not fail";
    return "";
}

class Banco : public ::testing::Test {
protected:
    void SetUp() override {
        conexao = db.Connect();
        f.SetConexao(conexao.get());
    }
    void Exec(const std::string& sql) { db.Exec(sql); }
    std::uint64_t Comandos() const { return conexao->StatementCount(); }

    testsupport::TestDatabase db;
    std::unique_ptr<dbx::TSQLConnection> conexao;
    TFuncoes f;
};

TEST_F(Banco, SelectListaOComandoApareceNoTextoDoErro) {
    struct Caso {
        std::string campos, tabela, filtro;
        std::vector<std::string> linhas;
    } casos[] = {
        {"CSIS_ID, NAO_EXISTE", "CONF_SISTEMA", "", {"SELECT", "CSIS_ID, NAO_EXISTE", "FROM", "CONF_SISTEMA"}},
        {"CSIS_ID", "TABELA_AUSENTE", "CSIS_ID = 1",
         {"SELECT", "CSIS_ID", "FROM", "TABELA_AUSENTE", "WHERE", "CSIS_ID = 1"}},
    };
    for (const auto& c : casos) {
        rtl::TStringList linhas;
        for (const auto& l : c.linhas) linhas.Add(l);
        const std::string mensagem = FalhaDe(*conexao, linhas);
        ASSERT_FALSE(mensagem.empty());
        auto* lista = new rtl::TStringList{"antiga"};
        std::string erro = "anterior";
        EXPECT_FALSE(f.SelectLista(c.campos, c.tabela, c.filtro, lista, erro, ";"));
        EXPECT_EQ(erro, mensagem + "\r\n" + linhas.Text());
        EXPECT_EQ(lista->Count(), 0);
        delete lista;
    }
}

TEST_F(Banco, SelectListaSemConexaoFalhaComSeuTexto) {
    f.SetConexao(nullptr);
    rtl::TStringList* lista = nullptr;
    std::string erro;
    EXPECT_FALSE(f.SelectLista("1", "RDB$DATABASE", "", lista, erro, ";"));
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->Count(), 0);
    EXPECT_EQ(erro, "Missing SQLConnection property\r\nSELECT\r\n1\r\nFROM\r\nRDB$DATABASE\r\n");
    delete lista;
}

TEST_F(Banco, SelectListaLinhas) {
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO, CSIS_DESCRICAO) VALUES (1, 0, 1, 'um')");
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO, CSIS_DESCRICAO) VALUES (2, 0, NULL, NULL)");
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO, CSIS_DESCRICAO) VALUES (3, 0, 2, '')");
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO, CSIS_DESCRICAO) VALUES (4, 5, 0, 'a\xE7\xE3o')");
    struct Caso {
        std::string campos, tabela, filtro, separador;
        std::vector<std::string> esperado;
    } casos[] = {
        // One column: the null and the empty row are left out, yet rows came back.
        {"CSIS_DESCRICAO", "CONF_SISTEMA", "CSIS_ID > 0 ORDER BY CSIS_ID", ";", {"um;", "a\xE7\xE3o;"}},
        {"CSIS_DESCRICAO", "CONF_SISTEMA", "CSIS_ID IN (2, 3)", ";", {}},
        // Two empty values make a row of two separators.
        {"CSIS_DESCRICAO, CSIS_FLG_INTEGRACAO", "CONF_SISTEMA", "CSIS_ID > 0 ORDER BY CSIS_ID", ";",
         {"um;1;", ";;", ";2;", "a\xE7\xE3o;0;"}},
        {"CSIS_ID, CSIS_EMPR_ID", "CONF_SISTEMA", "CSIS_EMPR_ID = 5", "|", {"4|5|"}},
        {"CSIS_ID, CSIS_DESCRICAO", "CONF_SISTEMA", "CSIS_ID = 1", "<>", {"1<>um<>"}},
        // No WHERE line without a filter.
        {"CAST('2024-03-05' AS DATE), 12, CAST(NULL AS INTEGER), CAST(2.50 AS NUMERIC(9,2))", "RDB$DATABASE", "",
         ";", {"05/03/2024;12;;2,50;"}},
    };
    for (const auto& c : casos) {
        rtl::TStringList* lista = nullptr;
        std::string erro = "x";
        EXPECT_TRUE(f.SelectLista(c.campos, c.tabela, c.filtro, lista, erro, c.separador)) << erro;
        EXPECT_EQ(erro, "");
        ASSERT_NE(lista, nullptr);
        EXPECT_EQ(lista->Lines(), c.esperado) << c.campos << " / " << c.filtro;
        delete lista;
    }
}

TEST_F(Banco, SelectListaSemLinhas) {
    rtl::TStringList existente{"velha", "linhas"};
    rtl::TStringList* lista = &existente;
    std::string erro = "x";
    EXPECT_FALSE(f.SelectLista("CSIS_ID", "CONF_SISTEMA", "", lista, erro, ";"));
    EXPECT_EQ(lista, &existente);
    EXPECT_EQ(existente.Count(), 0);
    EXPECT_EQ(erro, "");
}

// A failure while the rows are read keeps the rows added before it.
TEST_F(Banco, SelectListaGuardaAsLinhasLidasAntesDeUmaFalha) {
    for (int i = 1; i <= 5; ++i)
        Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID) VALUES (" + std::to_string(i) + ", 0)");
    rtl::TStringList* lista = nullptr;
    std::string erro;
    EXPECT_FALSE(f.SelectLista("CSIS_ID, 10 / (CSIS_ID - 4)", "CONF_SISTEMA", "CSIS_EMPR_ID = 0 ORDER BY CSIS_ID",
                               lista, erro, ";"));
    ASSERT_NE(lista, nullptr);
    EXPECT_LE(lista->Count(), 3);
    for (int i = 0; i < lista->Count(); ++i) EXPECT_EQ((*lista)[i].substr(0, 2), std::to_string(i + 1) + ";");
    EXPECT_NE(erro.find("\r\nSELECT\r\nCSIS_ID, 10 / (CSIS_ID - 4)\r\nFROM\r\nCONF_SISTEMA\r\nWHERE\r\n"),
              std::string::npos)
        << erro;
    delete lista;
}

struct CasoIntegracao {
    const char* nome;
    std::vector<std::string> linhas;  // rows of CONF_SISTEMA: "id, company, flag"
    bool esperado;
};

TEST_F(Banco, IntegracaoLeOIndicadorDaEmpresa0) {
    const CasoIntegracao casos[] = {
        {"flag 1", {"1, 0, 1"}, true},
        {"flag 2", {"1, 0, 2"}, false},
        {"flag 0", {"1, 0, 0"}, false},
        {"null flag", {"1, 0, NULL"}, false},
        {"no row", {}, false},
        {"only another company", {"1, 5, 1"}, false},
        {"company 0 among others", {"1, 5, 0", "2, 0, 1"}, true},
    };
    for (const auto& c : casos) {
        Exec("DELETE FROM CONF_SISTEMA");
        for (const auto& l : c.linhas)
            Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO) VALUES (" + l + ")");
        f.Emp_ID = 5;  // the flag is company 0's whatever Emp_ID holds
        f.SetIntegracao(false);
        EXPECT_EQ(f.Integracao(), c.esperado) << c.nome;
    }
}

TEST_F(Banco, IntegracaoConsultaUmaVezPorLimpezaDoCache) {
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO) VALUES (1, 0, 1)");
    const auto antes = Comandos();
    EXPECT_TRUE(f.Integracao());
    EXPECT_TRUE(f.property("Integracao").toBool());
    EXPECT_EQ(Comandos(), antes + 1);
    // A change in the database is not seen until the cache is reset.
    Exec("UPDATE CONF_SISTEMA SET CSIS_FLG_INTEGRACAO = 0");
    EXPECT_TRUE(f.Integracao());
    EXPECT_EQ(Comandos(), antes + 1);
    // Writing true resets the cache; the value written counts for nothing.
    ASSERT_TRUE(f.setProperty("Integracao", true));
    EXPECT_FALSE(f.Integracao());
    EXPECT_FALSE(f.Integracao());
    EXPECT_EQ(Comandos(), antes + 2);
    // The form's stored values go through the write as well.
    forms::AtribuiValoresDoFormulario(f);
    EXPECT_FALSE(f.Integracao());
    EXPECT_EQ(Comandos(), antes + 3);
}

TEST_F(Banco, IntegracaoSemConexaoAbertaNaoRodaConsulta) {
    Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO) VALUES (1, 0, 1)");
    conexao->Close();
    const auto antes = Comandos();
    EXPECT_FALSE(f.Integracao());
    EXPECT_FALSE(conexao->Connected());
    conexao->Open();
    // The false stays until Integracao is written.
    EXPECT_FALSE(f.Integracao());
    EXPECT_EQ(Comandos(), antes);
    f.SetIntegracao(false);
    EXPECT_TRUE(f.Integracao());
    EXPECT_EQ(Comandos(), antes + 1);

    TFuncoes semConexao;
    EXPECT_FALSE(semConexao.Integracao());
}

// Answers the next modal dialog with Enter and keeps its texts.
class RespondeDialogo {
public:
    RespondeDialogo() { Agenda(); }
    QString textos;
    int vistos = 0;

private:
    void Agenda() {
        // Tied to this object: a timer still pending when the test ends dies with it.
        QTimer::singleShot(20, &contexto_, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w == nullptr) {
                if (++tentativas_ < 250) Agenda();
                return;
            }
            ++vistos;
            for (QLabel* l : w->findChildren<QLabel*>()) textos += l->text() + "\n";
            QTest::keyClick(w, Qt::Key_Return);
            if (w->isVisible()) QTimer::singleShot(0, w, &QWidget::close);
        });
    }
    int tentativas_ = 0;
    QObject contexto_;
};

TEST(BancoSemEsquema, FalhaDaIntegracaoApareceUmaVezComoAviso) {
    testsupport::TestDatabase vazio(false);
    auto conexao = vazio.Connect();
    rtl::TStringList linhas{"SELECT", "      COALESCE(CSIS_FLG_INTEGRACAO,0)", "FROM  CONF_SISTEMA",
                            "WHERE CSIS_EMPR_ID = 0"};
    const std::string mensagem = FalhaDe(*conexao, linhas);
    TFuncoes f;
    f.SetConexao(conexao.get());
    RespondeDialogo resposta;
    EXPECT_FALSE(f.Integracao());
    EXPECT_EQ(resposta.vistos, 1);
    // The carriage return may be shown as a line break; both parts are there.
    const QString texto = resposta.textos;
    EXPECT_TRUE(texto.contains(QString::fromStdU16String(
        win::AnsiToUtf16("Erro na leitura da integra\xE7\xE3o dos dados entre empresas."))))
        << texto.toStdString();
    const QString detalhe = QString::fromStdU16String(win::AnsiToUtf16("[" + mensagem + "]"));
    EXPECT_TRUE(texto.simplified().contains(detalhe.simplified())) << texto.toStdString();
    // Cached: no second query, no second dialog.
    const auto antes = conexao->StatementCount();
    EXPECT_FALSE(f.Integracao());
    EXPECT_EQ(conexao->StatementCount(), antes);
}

TEST_F(Banco, ReferenciaEOProprioComponente) {
    EXPECT_EQ(f.Referencia(), &f);
    EXPECT_EQ(f.property("Referencia").value<TFuncoes*>(), &f);
}

class Omie : public Banco {
protected:
    void Credencial(int empresa, const std::string& chave, const std::string& segredo) {
        const std::string e = std::to_string(empresa);
        Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID) VALUES (1, " + e + ")");
        Exec("INSERT INTO CONF_OMIE (COOM_CSIS_ID, COOM_CSIS_EMPR_ID, COOM_APP_KEY, COOM_SECRET_KEY) VALUES (1, " + e +
             ", " + chave + ", " + segredo + ")");
    }
};

TEST_F(Omie, CarregaUmaVezEGuardaAsCredenciais) {
    Credencial(7, "'CHAVE7'", "'SEGREDO7'");
    Credencial(-3, "'CHAVE-3'", "'SEGREDO-3'");
    f.Emp_ID = 7;
    const auto antes = Comandos();
    EXPECT_TRUE(f.AtivoOmie());
    EXPECT_EQ(f.Omie_AppKey(), "CHAVE7");
    EXPECT_EQ(f.Omie_AppSecret(), "SEGREDO7");
    EXPECT_EQ(Comandos(), antes + 1);
    // Loaded for good: neither Emp_ID nor the database is looked at again.
    f.Emp_ID = -3;
    Exec("DELETE FROM CONF_OMIE");
    EXPECT_TRUE(f.property("AtivoOmie").toBool());
    EXPECT_EQ(f.property("Omie_AppKey").value<std::string>(), "CHAVE7");
    EXPECT_EQ(Comandos(), antes + 1);
}

TEST_F(Omie, EmpresaNegativaEmDecimal) {
    Credencial(-3, "'CHAVE-3'", "'SEGREDO-3'");
    f.Emp_ID = -3;
    EXPECT_TRUE(f.AtivoOmie());
    EXPECT_EQ(f.Omie_AppSecret(), "SEGREDO-3");
}

struct CasoOmie {
    const char* nome;
    int empresa;
    std::string chave, segredo;
};

TEST_F(Omie, CredenciaisQueFaltamSaoConsultadasACadaLeitura) {
    const CasoOmie casos[] = {
        {"another company's row", 8, "'K'", "'S'"},
        {"empty key", 7, "''", "'S'"},
        {"empty secret", 7, "'K'", "''"},
        {"null key", 7, "NULL", "'S'"},
        {"null secret", 7, "'K'", "NULL"},
    };
    for (const auto& c : casos) {
        Exec("DELETE FROM CONF_OMIE");
        Exec("DELETE FROM CONF_SISTEMA");
        Credencial(c.empresa, c.chave, c.segredo);
        f.Emp_ID = 7;
        const auto antes = Comandos();
        EXPECT_FALSE(f.AtivoOmie()) << c.nome;
        EXPECT_FALSE(f.AtivoOmie()) << c.nome;
        EXPECT_EQ(Comandos(), antes + 2) << c.nome;
        EXPECT_EQ(f.Omie_AppKey(), "no_key") << c.nome;
        EXPECT_EQ(f.Omie_AppSecret(), "no_key") << c.nome;
    }
    // Once the row is there the next read finds it.
    Exec("DELETE FROM CONF_OMIE");
    Exec("DELETE FROM CONF_SISTEMA");
    Credencial(7, "'K7'", "'S7'");
    EXPECT_TRUE(f.AtivoOmie());
    EXPECT_EQ(f.Omie_AppKey(), "K7");
}

TEST_F(Omie, ChaveGuardadaComoMarcadorNuncaECarregada) {
    Credencial(0, "'no_key'", "'SEGREDO'");
    const auto antes = Comandos();
    EXPECT_TRUE(f.AtivoOmie());
    EXPECT_TRUE(f.AtivoOmie());
    EXPECT_EQ(Comandos(), antes + 2);
    EXPECT_EQ(f.Omie_AppKey(), "no_key");
    EXPECT_EQ(f.Omie_AppSecret(), "SEGREDO");
}

TEST(OmieSemEsquema, ConsultaQueFalhaNaoMostraNadaEDaFalso) {
    testsupport::TestDatabase vazio(false);
    auto conexao = vazio.Connect();
    TFuncoes f;
    f.SetConexao(conexao.get());
    const auto antes = conexao->StatementCount();
    EXPECT_FALSE(f.AtivoOmie());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(f.Omie_AppKey(), "no_key");
    EXPECT_EQ(f.Omie_AppSecret(), "no_key");
    EXPECT_EQ(conexao->StatementCount(), antes + 1);

    TFuncoes semConexao;
    EXPECT_FALSE(semConexao.AtivoOmie());
}

}  // namespace
