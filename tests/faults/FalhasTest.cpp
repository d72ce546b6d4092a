// Faults end to end on the embedded engine: the real window created as the
// entry creates it, against database files that are broken or held by
// another process, a client library that is not there, a morvane.ini that is
// unreadable, huge or junk, stored values at their limits, a long series of
// removals, and a row lock held by another connection. Each case checks that
// the window stays usable, that the error names what went wrong (and never
// the password), and what the database holds afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "funcoes/Funcoes.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "tests/data/Ambiente.h"
#include "tests/faults/Falhas.h"
#include "tests/forms/Respondedor.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/Localidade.h"
#include "tests/support/PeloNome.h"

namespace {

namespace fs = std::filesystem;
using forms::fTerminal;

const QString kPergunta =
    QString::fromUtf8("Os registros da tabela terminal e da terminal conf. ser\u00e3o apagados!\nDeseja Continuar?");
const QString kErroExclusao = QStringLiteral("Erro ao excluir dados da tabela terminal conf.");
const QString kEmUso =
    QString::fromLatin1("O terminal est\xE1 em uso por outro programa; espere que ele o libere e tente de novo.");
const QString kListaFechada = QStringLiteral("Cannot perform this operation on a closed dataset.");

std::string Le(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
void Grava(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
std::string Lixo(size_t n, unsigned semente) {
    std::mt19937 g(semente);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(g() & 0xFF);
    return s;
}

class Falha : public testsupport::JanelaNoBanco {
protected:
    void TearDown() override {
        SemSegredo();
        Fecha();
    }

    // morvane.ini on the test's database with the test's own password;
    // extra lines go into DBConfig, dbparam into a DBParam section.
    std::string Ini(const std::string& extra = "", const std::string& dbparam = "") const {
        std::string s = "[DBConfig]\r\nDriverName=InterBase (Core Lab)\r\nDatabase={DB}\r\nUser_Name=SYSDBA\r\n"
                        "Password=" + senha + "\r\nServerCharSet=WIN1252\r\n" + extra;
        if (!dbparam.empty()) s += "[DBParam]\r\n" + dbparam;
        return s;
    }

    // Three terminals of company 0, the first two with configuration and Z
    // rows, and one of company 5.
    void Povoa() {
        amb.Empresa(0, "Matriz");
        amb.Empresa(5, "Filial");
        amb.Terminal(1, 0, "CX-01", "VAL-1", "HW-1");
        amb.Terminal(2, 0, "CX-02", "VAL-2", "HW-2", "0");
        amb.Terminal(3, 0, "CX-03", "VAL-3", "HW-3");
        amb.Terminal(1, 5, "CX-51", "VAL-51", "HW-51");
        amb.Conf(10, 1, 0);
        amb.Conf(11, 2, 0);
        amb.Z(20, 1, 0);
        amb.Z(21, 2, 0);
        amb.Conf(12, 1, 5);
    }
    std::string Retrato() const { return falhas::Retrato(*amb.db.Connect()); }

    // The rows the grid lists (its scroll bar's span; Qt's model holds only
    // the lines on screen).
    int LinhasDaGrade() { return fTerminal->grdTerminal->RowCount(); }
    // A cell of a data row, as the grid shows it (empty off screen).
    QString Celula(int linha, int coluna) {
        vcl::TDBGrid* g = fTerminal->grdTerminal;
        return g->model()->index(linha - g->TopRow(), coluna).data().toString();
    }

    // The one error box of a failed start-up: the application title as
    // caption, the text with what failed, then a window with an empty list.
    void UmErroNaPartida(const std::vector<std::string>& fragmentos) {
        EXPECT_EQ(ErrosMostrados(), 1);
        ASSERT_EQ(resp.Vistos().size(), 1u);
        const QString texto = resp.Vistos()[0].texto;
        EXPECT_EQ(resp.Vistos()[0].titulo.toStdString(), vcl::Application.Title());
        for (const auto& f : fragmentos)
            EXPECT_NE(texto.indexOf(QString::fromStdString(f)), -1) << "no \"" << f << "\" in: " << texto.toStdString();
        EXPECT_TRUE(fTerminal->isVisible());
        EXPECT_EQ(LinhasDaGrade(), 0);
        // The remove button gets the closed list's refusal, nothing else.
        resp.Plan("Yes");
        resp.Plan("OK");
        fTerminal->btnExcluir->Click();
        ASSERT_EQ(resp.Vistos().size(), 3u);
        EXPECT_EQ(resp.Vistos()[2].texto, kListaFechada);
    }

    // The window still answers: a question answered No changes nothing, and
    // its close button ends the message loop.
    void Usavel() {
        ASSERT_NE(fTerminal, nullptr);
        ASSERT_TRUE(fTerminal->isVisible());
        const size_t antes = resp.Vistos().size();
        const int extras = resp.Extras();
        resp.Plan("No");
        fTerminal->btnExcluir->Click();
        ASSERT_EQ(resp.Vistos().size(), antes + 1);
        // The question, then the line that names the current terminal (none
        // on an empty list).
        if (!Lista().Active() || Lista().IsEmpty()) {
            EXPECT_EQ(resp.Vistos().back().texto, kPergunta);
        } else {
            const QStringList linhas = resp.Vistos().back().texto.split('\n');
            ASSERT_EQ(linhas.size(), 3) << resp.Vistos().back().texto.toStdString();
            EXPECT_EQ(linhas[0] + "\n" + linhas[1], kPergunta);
            const auto* dm = data::dmTerminal;
            EXPECT_EQ(linhas[2], QString::fromUtf8("Terminal %1 \u2014 %2, empresa %3")
                                     .arg(dm->cdsTerminalTERM_ID.AsInteger())
                                     .arg(QString::fromLatin1(dm->cdsTerminalTERM_CODIGO.DisplayText().c_str()))
                                     .arg(dm->cdsTerminalTERM_EMPR_ID.AsInteger()));
        }
        QTimer::singleShot(0, [] { fTerminal->btnFechar->Click(); });
        vcl::Application.Run();
        EXPECT_FALSE(fTerminal && fTerminal->isVisible());
        EXPECT_EQ(resp.Extras(), extras);
    }

    // No dialog shown carried the password, in any letter case.
    void SemSegredo() {
        const QString s = QString::fromStdString(segredo);
        for (const auto& d : resp.Vistos()) {
            EXPECT_FALSE(d.texto.contains(s, Qt::CaseInsensitive)) << "a dialog shows the password";
            EXPECT_FALSE(d.titulo.contains(s, Qt::CaseInsensitive)) << "a dialog title shows the password";
        }
    }

    // segredo: what no output may hold; senha: what morvane.ini says.
    std::string segredo = falhas::NovaSenha();
    std::string senha = segredo;
};

// A fault by parameter: the window over the shop's rows, one case each.
template <class Caso>
class FalhaPorCaso : public Falha, public ::testing::WithParamInterface<Caso> {
protected:
    // The shop's rows, and their picture to compare with at the end.
    std::string PovoaERetrata() {
        Povoa();
        return Retrato();
    }
};

// ---------------------------------------------------------------------------
// The database file is not a database.

struct Arquivo {
    const char* nome;
    // Makes the file (or folder) at path; returns the bytes it holds.
    std::string (*prepara)(const std::string& path, const std::string& bancoBom);
    const char* motivo;  // what the error says besides the path
};
void PrintTo(const Arquivo& c, std::ostream* os) { *os << c.nome; }

using ArquivoDoBanco = FalhaPorCaso<Arquivo>;

TEST_P(ArquivoDoBanco, UmErroQueNomeiaOArquivoEOArquivoIntacto) {
    const Arquivo& c = GetParam();
    Povoa();
    const std::string path = amb.db.Dir() + "/outro.fdb";
    const std::string bytes = c.prepara(path, amb.db.Path());
    amb.EscreveIni(Ini());
    {
        // The ini names the broken file instead of the good one.
        std::string ini = Le(amb.db.Dir() + "/morvane.ini");
        ini.replace(ini.find(amb.db.Path()), amb.db.Path().size(), path);
        Grava(amb.db.Dir() + "/morvane.ini", ini);
    }
    Abre();
    UmErroNaPartida({path, c.motivo});
    Usavel();
    // Nothing wrote to the broken file.
    if (fs::is_regular_file(path)) {
        EXPECT_EQ(Le(path), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arquivos, ArquivoDoBanco,
    ::testing::Values(
        Arquivo{"pasta",
                [](const std::string& p, const std::string&) {
                    fs::create_directory(p);
                    return std::string();
                },
                "Is a directory"},
        Arquivo{"vazio",
                [](const std::string& p, const std::string&) {
                    Grava(p, "");
                    return std::string();
                },
                "File size is less than expected"},
        Arquivo{"lixo",
                [](const std::string& p, const std::string&) {
                    const std::string b = Lixo(64 * 1024, 7);
                    Grava(p, b);
                    return b;
                },
                "not a valid database"},
        Arquivo{"banco_truncado",
                [](const std::string& p, const std::string& bom) {
                    const std::string b = Le(bom).substr(0, 3000);
                    Grava(p, b);
                    return b;
                },
                "File size is less than expected"}),
    testsupport::PeloNome());

// The database held open by another process (Super mode: one process per
// file). The error says so; once the other process lets go, the file is as
// it was and a new start lists it.
TEST_F(Falha, BancoAbertoPorOutroProcesso) {
    Povoa();
    amb.EscreveIni(Ini());
    const std::string antes = Retrato();
    {
        falhas::Detentor outro(amb.db.Path(), amb.db.Dir() + "/isql.out");
        Abre();
        UmErroNaPartida({amb.db.Path(), "already opened"});
        Usavel();
        vcl::Application.FreeForms();
    }
    EXPECT_EQ(Retrato(), antes);
    Abre();
    EXPECT_EQ(ErrosMostrados(), 0);
    EXPECT_EQ(LinhasDaGrade(), 4);
    Usavel();
}

// ---------------------------------------------------------------------------
// The client library named by VendorLib.

struct Biblioteca {
    const char* nome;
    const char* vendorLib;
    const char* motivo;
};
void PrintTo(const Biblioteca& c, std::ostream* os) { *os << c.nome; }

using BibliotecaDoCliente = FalhaPorCaso<Biblioteca>;

TEST_P(BibliotecaDoCliente, UmErroQueNomeiaABiblioteca) {
    const Biblioteca& c = GetParam();
    const std::string antes = PovoaERetrata();
    amb.EscreveIni(Ini("", std::string("VendorLib=") + c.vendorLib + "\r\n"));
    Abre();
    UmErroNaPartida({c.vendorLib, c.motivo});
    Usavel();
    EXPECT_EQ(Retrato(), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Bibliotecas, BibliotecaDoCliente,
    ::testing::Values(Biblioteca{"ausente", "libfbclient-nao-instalada.so.9", "none of the loader's folders holds"},
                      Biblioteca{"caminho_ausente", "/opt/nada/fbclient.dll", "/opt/nada/fbclient.dll does not exist"},
                      Biblioteca{"nao_e_cliente", "libz.so.1", "not a Firebird client"},
                      // Its fb_get_master_interface gives null.
                      Biblioteca{"mestre_nulo", MESTRE_NULO, "not a Firebird client"}),
    testsupport::PeloNome());

// A library that morvane.ini names runs as the operator: it is loaded only
// when nobody else can write morvane.ini or the library. (The library here
// is the fake client: loaded, it fails as not a Firebird client.)
struct Permissao {
    const char* nome;
    unsigned modoIni, modoLib;
    const char* motivo;  // why it was refused; null: loaded
};
void PrintTo(const Permissao& c, std::ostream* os) { *os << c.nome; }

using BibliotecaNomeadaPeloIni = FalhaPorCaso<Permissao>;

TEST_P(BibliotecaNomeadaPeloIni, SoCarregaOQueNinguemMaisPodeTrocar) {
    const Permissao& c = GetParam();
    const std::string antes = PovoaERetrata();
    const std::string ini = amb.db.Dir() + "/morvane.ini";
    const std::string lib = amb.db.Dir() + "/libfbclient-loja.so";
    fs::copy_file(MESTRE_NULO, lib);
    amb.EscreveIni(Ini("", "VendorLib=" + lib + "\r\n"));
    fs::permissions(ini, static_cast<fs::perms>(c.modoIni));
    fs::permissions(lib, static_cast<fs::perms>(c.modoLib));
    Abre();
    if (c.motivo) {
        const std::string quem = std::string(c.motivo).rfind("the library", 0) == 0 ? "" : ini + " ";
        UmErroNaPartida({"Not loading the client library '" + lib + "' named in " + ini, quem + c.motivo});
    } else {
        UmErroNaPartida({lib, "is not a Firebird client"});
    }
    Usavel();
    EXPECT_EQ(Retrato(), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Permissoes, BibliotecaNomeadaPeloIni,
    ::testing::Values(
        Permissao{"ini_666", 0666, 0644, "may be written by users other than its owner (mode 0666)"},
        Permissao{"biblioteca_666", 0644, 0666, "the library may be written by users other than its owner (mode 0666)"},
        Permissao{"os_dois_644", 0644, 0644, nullptr},
        Permissao{"ini_600", 0600, 0755, nullptr},
        Permissao{"ini_640_de_um_grupo", 0640, 0755, nullptr}),
    testsupport::PeloNome());

// ---------------------------------------------------------------------------
// morvane.ini itself: unreadable, empty, huge, junk, long values, repeats.
// Sane means: either the list as in the database, or one error box and an
// empty window; never a crash, never a second box.

struct Config {
    const char* nome;
    // Writes morvane.ini (or what stands in its place) in dir.
    void (*prepara)(const std::string& dir, const std::string& ini, const std::string& banco);
    int linhas;             // -1: one error box
    const char* fragmento;  // part of the error box's text (error cases)
};
void PrintTo(const Config& c, std::ostream* os) { *os << c.nome; }

using ArquivoDeConfiguracao = FalhaPorCaso<Config>;

TEST_P(ArquivoDeConfiguracao, ListaOuUmErro) {
    const Config& c = GetParam();
    const std::string antes = PovoaERetrata();
    c.prepara(amb.db.Dir(), ambiente::ComBanco(Ini(), amb.db.Path()), amb.db.Path());
    Abre();
    if (c.linhas < 0) {
        UmErroNaPartida({c.fragmento});
    } else {
        EXPECT_EQ(ErrosMostrados(), 0);
        EXPECT_TRUE(resp.Vistos().empty());
        EXPECT_EQ(LinhasDaGrade(), c.linhas);
    }
    Usavel();
    EXPECT_EQ(Retrato(), antes);
}

const std::string kMuitos(5000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Configs, ArquivoDeConfiguracao,
    ::testing::Values(
        Config{"e_uma_pasta",
               [](const std::string& d, const std::string&, const std::string&) {
                   fs::create_directory(d + "/morvane.ini");
               },
               -1, "Connection name missing."},
        Config{"vazio", [](const std::string& d, const std::string&, const std::string&) { Grava(d + "/morvane.ini", ""); },
               -1, "Connection name missing."},
        Config{"dez_mega_depois_da_config",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   std::string s = ini + "[Outra]\r\n";
                   for (int i = 0; s.size() < 10u << 20; ++i) s += "Chave" + std::to_string(i) + "=" + kMuitos + "\r\n";
                   Grava(d + "/morvane.ini", s);
               },
               4, nullptr},
        Config{"dez_mega_antes_da_config",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   std::string s = "[Antes]\r\n";
                   while (s.size() < 10u << 20) s += "; " + kMuitos + "\r\n";
                   Grava(d + "/morvane.ini", s + ini);
               },
               4, nullptr},
        Config{"uma_linha_de_dez_mega",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   Grava(d + "/morvane.ini", ini + "[Fim]\r\nLonga=" + std::string(10u << 20, 'y') + "\r\n");
               },
               4, nullptr},
        Config{"lixo_binario",
               [](const std::string& d, const std::string&, const std::string&) {
                   Grava(d + "/morvane.ini", Lixo(256 * 1024, 11));
               },
               -1, "Connection name missing."},
        Config{"lixo_em_volta_da_config",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   // Junk without line breaks or brackets around the real lines.
                   std::string j = Lixo(4096, 13);
                   for (char& ch : j)
                       if (ch == '\r' || ch == '\n' || ch == '[' || ch == ']' || ch == '=' || ch == '\0') ch = '#';
                   Grava(d + "/morvane.ini", j + "\r\n" + ini + j + "\r\n");
               },
               4, nullptr},
        Config{"database_de_5000",
               [](const std::string& d, const std::string& ini, const std::string& banco) {
                   std::string s = ini;
                   s.replace(s.find(banco), banco.size(), "/tmp/" + kMuitos + ".fdb");
                   Grava(d + "/morvane.ini", s);
               },
               -1, "I/O error during \"open\" operation for file \"/tmp/xxxxxxxxxx"},
        Config{"driver_de_5000",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   Grava(d + "/morvane.ini", ini + "[DBParam]\r\nDriverName=" + kMuitos + "\r\n");
               },
               -1, "Unknown driver 'xxxxxxxxxx"},
        Config{"usuario_de_5000",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   std::string s = ini;
                   s.replace(s.find("User_Name=SYSDBA"), 16, "User_Name=" + kMuitos);
                   Grava(d + "/morvane.ini", s);
               },
               -1, "Login name too long"},
        Config{"parametro_desconhecido_de_5000",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   Grava(d + "/morvane.ini", ini + "Observacao=" + kMuitos + "\r\n");
               },
               4, nullptr},
        Config{"secoes_repetidas_vale_a_primeira",
               [](const std::string& d, const std::string& ini, const std::string&) {
                   Grava(d + "/morvane.ini", ini + "[DBParam]\r\nConnected=True\r\n[DBConfig]\r\nDatabase=/nao/ha.fdb\r\n"
                                                  "[DBParam]\r\nVendorLib=libnada.so\r\n[dbconfig]\r\nDatabase=\r\n");
               },
               4, nullptr},
        Config{"secoes_repetidas_sem_database_na_primeira",
               [](const std::string& d, const std::string& ini, const std::string& banco) {
                   Grava(d + "/morvane.ini", "[DBConfig]\r\nUser_Name=SYSDBA\r\n" + ini +
                                                 "[DBConfig]\r\nDatabase=" + banco + "\r\n");
               },
               -1, "Connection name missing."}),
    testsupport::PeloNome());

// A password of 5,000 characters (the reader keeps 2,047 of them) on a
// start-up that fails: the error box shows no piece of it.
TEST_F(Falha, SenhaDe5000CaracteresNaoAparece) {
    std::string longa;
    while (longa.size() < 5000) longa += segredo;
    senha = longa;
    Povoa();
    amb.EscreveIni(Ini());
    std::string ini = Le(amb.db.Dir() + "/morvane.ini");
    ini.replace(ini.find(amb.db.Path()), amb.db.Path().size(), amb.db.Dir() + "/nao-ha.fdb");
    Grava(amb.db.Dir() + "/morvane.ini", ini);
    Abre();
    UmErroNaPartida({amb.db.Dir() + "/nao-ha.fdb"});
    Usavel();
}

// The engine quotes the system's text (strerror) in the locale's character
// set: the box shows it as the locale says it, not its bytes taken as
// Windows-1252.
using TextoDoSistema = FalhaPorCaso<testsupport::Localidade>;

TEST_P(TextoDoSistema, UmCaminhoErradoMostraOTextoDoSistemaNoLocal) {
    const testsupport::Localidade& c = GetParam();
    testsupport::NoLocal local(c.nome);
    ASSERT_TRUE(local.Ok()) << c.nome << " is not installed";
    Povoa();
    amb.EscreveIni(Ini());
    std::string ini = Le(amb.db.Dir() + "/morvane.ini");
    const std::string errado = amb.db.Dir() + "/nao-ha/banco.fdb";
    ini.replace(ini.find(amb.db.Path()), amb.db.Path().size(), errado);
    Grava(amb.db.Dir() + "/morvane.ini", ini);
    Abre();
    UmErroNaPartida({errado});
    ASSERT_FALSE(resp.Vistos().empty());
    const QString texto = resp.Vistos()[0].texto;
    EXPECT_TRUE(texto.contains(QString::fromUtf16(c.inexistente))) << texto.toStdString();
    // Nothing of the system's text read byte by byte.
    EXPECT_FALSE(texto.contains(QChar(0xC3))) << texto.toStdString();
    Usavel();
}

INSTANTIATE_TEST_SUITE_P(Locais, TextoDoSistema, ::testing::ValuesIn(testsupport::kLocalidades),
                         [](const ::testing::TestParamInfo<testsupport::Localidade>& i) {
                             std::string n = i.param.nome;
                             for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// ---------------------------------------------------------------------------
// Stored values at their limits.

// One byte of every value from 0x80 to 0x9F (the Windows-1252 letters and
// signs of that range, and its five unassigned bytes).
std::string Bytes80a9F() {
    std::string s;
    for (int b = 0x80; b <= 0x9F; ++b) s += static_cast<char>(b);
    return s;
}

TEST_F(Falha, ValoresNosLimites) {
    const std::string longo = "L" + std::string(60, 'm') + "Z";  // 62 characters: 126 enciphered
    ASSERT_EQ(cifra_ref::Cifrar(longo).size(), 126u);
    const std::string altos = Bytes80a9F();
    amb.Empresa(0, "Matriz");
    amb.db.Exec("INSERT INTO EMPRESA (EMPR_ID) VALUES (7)");  // no name either
    amb.Terminal(1, 0, longo.c_str(), altos.c_str(), (altos + longo.substr(0, 30)).c_str());
    // Null in every column that may hold one.
    amb.db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID) VALUES (2, 7)");
    amb.Terminal(INT_MIN, 0, "menor", "v-", "h-");
    amb.Terminal(INT_MAX, 0, "maior", "v+", "h+");
    amb.Terminal(INT_MIN, 7, "menor-7", "v", "h");
    amb.Terminal(3, 0, "tres", "v3", "h3");
    for (int id : {INT_MIN, INT_MAX, 3}) {
        amb.Conf(100 + (id & 0xF), id, 0);
        amb.Z(200 + (id & 0xF), id, 0);
    }
    amb.Conf(300, INT_MIN, 7);
    amb.EscreveIni(Ini());
    Abre();
    EXPECT_EQ(ErrosMostrados(), 0);
    ASSERT_EQ(LinhasDaGrade(), 6);

    struct Esperado { int id, empresa; std::string codigo, validador, hardware; };
    const Esperado esperados[] = {
        {1, 0, longo, altos, altos + longo.substr(0, 30)},
        {2, 7, "", "", ""},
        {INT_MIN, 0, "menor", "v-", "h-"},
        {INT_MAX, 0, "maior", "v+", "h+"},
        {INT_MIN, 7, "menor-7", "v", "h"},
        {3, 0, "tres", "v3", "h3"},
    };
    auto& ds = Lista();
    auto* dm = data::dmTerminal;
    auto tela = [](const std::string& ansi) {
        const std::u16string u = win::AnsiToUtf16(ansi);
        return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
    };
    for (const auto& e : esperados) {
        SCOPED_TRACE(std::to_string(e.id) + "/" + std::to_string(e.empresa));
        bool achou = false;
        for (ds.First(); !ds.Eof() && !achou; ds.Next()) {
            if (dm->cdsTerminalTERM_ID.AsInteger() != e.id || dm->cdsTerminalTERM_EMPR_ID.AsInteger() != e.empresa)
                continue;
            achou = true;
            EXPECT_EQ(dm->cdsTerminalTERM_CODIGO.AsString(), e.codigo);
            EXPECT_EQ(dm->cdsTerminalTERM_VALIDADOR.AsString(), e.validador);
            EXPECT_EQ(dm->cdsTerminalTERM_HARDWARE.AsString(), e.hardware);
            // The grid shows the same texts, converted from Windows-1252.
            const int linha = ds.CurrentRow();
            EXPECT_EQ(Celula(linha, 1), QString::number(e.id));
            EXPECT_EQ(Celula(linha, 2), tela(e.codigo));
            EXPECT_EQ(Celula(linha, 3), tela(e.validador));
            EXPECT_EQ(Celula(linha, 4), tela(e.hardware));
        }
        EXPECT_TRUE(achou);
    }
    EXPECT_EQ(tela(altos).at(0), QChar(0x20AC));  // 0x80 is the euro sign
    // The all-null row: no status, no texts, nothing raised by drawing it.
    fTerminal->grdTerminal->viewport()->grab();

    // Removing the terminals at the limits deletes exactly their rows.
    auto vai = [&](int id, int empresa) {
        for (ds.First(); !ds.Eof(); ds.Next())
            if (dm->cdsTerminalTERM_ID.AsInteger() == id && dm->cdsTerminalTERM_EMPR_ID.AsInteger() == empresa) return;
        ADD_FAILURE() << "no row " << id;
    };
    for (int id : {INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        vai(id, 0);
        resp.Plan("Yes");
        fTerminal->btnExcluir->Click();
        const std::string n = std::to_string(id);
        EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = " + n + " AND TERM_EMPR_ID = 0"), 0);
        EXPECT_EQ(amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = " + n + " AND TRCF_TERM_EMPR_ID = 0"), 0);
        EXPECT_EQ(amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = " + n + " AND TERZ_TERM_EMPR_ID = 0"), 0);
    }
    EXPECT_EQ(resp.Vistos().size(), 2u);  // the two questions, no error
    EXPECT_EQ(amb.db.Count("TERMINAL"), 4);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = -2147483648 AND TERM_EMPR_ID = 7"), 1);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), 2);  // terminal 3's and INT_MIN/7's
    EXPECT_EQ(amb.db.Count("TERMINAL_Z"), 1);
    EXPECT_EQ(LinhasDaGrade(), 4);
    Usavel();
}

// Enciphered values that are not well formed: an odd length deciphers
// without its last digit, a pair that is not hexadecimal fails. One error
// box for the whole list, every other value deciphered, the bad ones kept as
// stored, and the list still removes.
TEST_F(Falha, CifrasMalFormadas) {
    const std::string bom = cifra_ref::Cifrar("impar", 5);
    amb.Empresa(0, "Matriz");
    amb.Terminal(1, 0, "antes", "v1", "h1");
    amb.TerminalBruto(2, 0, bom + "7", cifra_ref::Cifrar("ok", 9), "");                   // odd: fine
    amb.TerminalBruto(3, 0, cifra_ref::Cifrar("abc", 1).substr(0, 4) + "G1", "4", "x");  // non-hex, then too short
    amb.TerminalBruto(4, 0, "  " + cifra_ref::Cifrar("ok", 3) + "  ", "5A", "zz");        // blanks fine; "$" alone; "$zz"
    amb.Terminal(5, 0, "depois", "v5", "h5");
    amb.Conf(10, 3, 0);
    amb.Z(20, 3, 0);
    amb.EscreveIni(Ini());
    const std::string antes = Retrato();
    Abre();
    EXPECT_EQ(ErrosMostrados(), 1);
    ASSERT_EQ(resp.Vistos().size(), 1u);
    // The first failure in list order names the bad pair.
    EXPECT_TRUE(resp.Vistos()[0].texto.endsWith("is not a valid integer value.")) << resp.Vistos()[0].texto.toStdString();
    ASSERT_EQ(LinhasDaGrade(), 5);
    EXPECT_EQ(Lista().State(), datasnap::TDataSetState::dsBrowse);
    std::map<int, std::tuple<std::string, std::string, std::string>> lista;
    auto* dm = data::dmTerminal;
    for (Lista().First(); !Lista().Eof(); Lista().Next())
        lista[dm->cdsTerminalTERM_ID.AsInteger()] = {dm->cdsTerminalTERM_CODIGO.AsString(),
                                                     dm->cdsTerminalTERM_VALIDADOR.AsString(),
                                                     dm->cdsTerminalTERM_HARDWARE.AsString()};
    using T = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(lista[1], (T{"antes", "v1", "h1"}));
    EXPECT_EQ(lista[2], (T{"impar", "ok", ""}));
    EXPECT_EQ(std::get<0>(lista[3]), cifra_ref::Cifrar("abc", 1).substr(0, 4) + "G1");
    EXPECT_EQ(std::get<1>(lista[3]), "4");
    EXPECT_EQ(std::get<2>(lista[3]), "x");  // a seed alone: "$" fails, kept as stored
    EXPECT_EQ(lista[4], (T{"ok", "5A", "zz"}));
    EXPECT_EQ(lista[5], (T{"depois", "v5", "h5"}));
    EXPECT_EQ(Retrato(), antes);  // deciphering wrote nothing back

    // The badly enciphered terminal goes like any other.
    for (Lista().First(); dm->cdsTerminalTERM_ID.AsInteger() != 3; Lista().Next()) {}
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().size(), 2u);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = 3"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF") + amb.db.Count("TERMINAL_Z"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 4);
    Usavel();
}

// ---------------------------------------------------------------------------
// A thousand removals in a row on a list of 5,000, from the grid and from the
// button, then the list and the database compared row by row.

TEST_F(Falha, MilRemocoesEmSequencia) {
    constexpr int kTerminais = 5000, kRemocoes = 1000;
    amb.Empresa(0, "Matriz");
    amb.Empresa(3, "Outra");
    std::map<std::pair<int, int>, std::tuple<std::string, std::string, std::string>> plano;
    {
        // EXECUTE BLOCK in pieces: one statement per 100 terminals.
        std::string bloco;
        for (int i = 1; i <= kTerminais; ++i) {
            const int empresa = i % 10 == 0 ? 3 : 0;
            const std::string c = "C" + std::to_string(i), v = "V\xE7" + std::to_string(i * 7),
                              h = "H" + std::to_string(i) + "\x80";
            plano[{i, empresa}] = {c, v, h};
            bloco += "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE, "
                     "TERM_ATIVO) VALUES (" + std::to_string(i) + ", " + std::to_string(empresa) + ", '" +
                     cifra_ref::Cifrar(c) + "', '" + cifra_ref::Cifrar(v) + "', '" + cifra_ref::Cifrar(h) + "', " +
                     std::to_string(i % 2) + ");\n";
            if (i % 100 == 0) {
                amb.db.Exec("EXECUTE BLOCK AS BEGIN\n" + bloco + "END");
                bloco.clear();
            }
        }
        amb.db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE) "
                    "SELECT TERM_ID, TERM_ID, TERM_EMPR_ID, 'k' FROM TERMINAL");
        amb.db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID, TERZ_NUMERO) "
                    "SELECT TERM_ID, TERM_ID, TERM_EMPR_ID, 1 FROM TERMINAL WHERE MOD(TERM_ID, 3) = 0");
    }
    amb.EscreveIni(Ini());
    Abre();
    ASSERT_EQ(ErrosMostrados(), 0);
    ASSERT_EQ(LinhasDaGrade(), kTerminais);

    auto& ds = Lista();
    auto* dm = data::dmTerminal;
    std::mt19937 g(2026);
    int perguntas = 0, recusas = 0, removidas = 0;
    fTerminal->grdTerminal->setFocus();
    for (int n = 0; n < kRemocoes; ++n) {
        ds.SetRecNo(1 + static_cast<int>(g() % static_cast<unsigned>(ds.RecordCount())));
        const std::pair<int, int> chave{dm->cdsTerminalTERM_ID.AsInteger(), dm->cdsTerminalTERM_EMPR_ID.AsInteger()};
        // Company 3's terminals are refused with the failure message and stay.
        const bool daEmpresa0 = chave.second == 0;
        const int linhas = ds.RecordCount();
        if (n % 10 == 0) {
            resp.Plan("Yes");
            if (!daEmpresa0) resp.Plan("OK");
            fTerminal->btnExcluir->Click();
            ++perguntas;
        } else {
            if (!daEmpresa0) resp.Plan("OK");
            QTest::keyClick(fTerminal->grdTerminal, Qt::Key_Delete, Qt::ControlModifier);
        }
        if (daEmpresa0) {
            ASSERT_EQ(ds.RecordCount(), linhas - 1) << "removal " << n;
            plano.erase(chave);
            ++removidas;
        } else {
            ASSERT_EQ(ds.RecordCount(), linhas) << "removal " << n;
            ASSERT_EQ(dm->cdsTerminalTERM_ID.AsInteger(), chave.first) << "removal " << n;
            ++recusas;
        }
        // The cursor's line now shows the row the cursor is on.
        ASSERT_EQ(fTerminal->grdTerminal->CurrentRow(), ds.CurrentRow()) << "removal " << n;
        ASSERT_EQ(Celula(ds.CurrentRow(), 1), QString::number(dm->cdsTerminalTERM_ID.AsInteger())) << "removal " << n;
    }
    ASSERT_GT(recusas, 0);
    EXPECT_EQ(static_cast<int>(resp.Vistos().size()), perguntas + recusas);  // no other box on the way
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(LinhasDaGrade(), kTerminais - removidas);

    // Row by row: the list as the grid shows it, the database deciphered,
    // and what was planned minus what was removed, all the same.
    std::map<std::pair<int, int>, std::tuple<std::string, std::string, std::string>> naLista, noBanco;
    for (ds.First(); !ds.Eof(); ds.Next())
        naLista[{dm->cdsTerminalTERM_ID.AsInteger(), dm->cdsTerminalTERM_EMPR_ID.AsInteger()}] = {
            dm->cdsTerminalTERM_CODIGO.AsString(), dm->cdsTerminalTERM_VALIDADOR.AsString(),
            dm->cdsTerminalTERM_HARDWARE.AsString()};
    {
        auto c = amb.db.Connect();
        dbx::TSQLQuery q;
        q.SQLConnection = c.get();
        q.SQL = {"SELECT TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE FROM TERMINAL"};
        q.Open();
        for (; !q.Eof(); q.Next()) {
            std::string t[3];
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(cifra_ref::Decifrar(q.Fields(2 + i).AsString(), t[i]));
            noBanco[{q.Fields(0).AsInteger(), q.Fields(1).AsInteger()}] = {t[0], t[1], t[2]};
        }
    }
    EXPECT_EQ(naLista.size(), static_cast<size_t>(kTerminais - removidas));
    EXPECT_TRUE(naLista == plano);
    EXPECT_TRUE(noBanco == plano);
    // Nothing half-removed: every configuration and Z row still has its
    // terminal, and every remaining terminal kept its own.
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF C WHERE NOT EXISTS (SELECT 1 FROM TERMINAL T WHERE T.TERM_ID = "
                           "C.TRCF_TERM_ID AND T.TERM_EMPR_ID = C.TRCF_TERM_EMPR_ID)"),
              0);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), kTerminais - removidas);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z"), amb.db.Count("TERMINAL WHERE MOD(TERM_ID, 3) = 0"));
    Usavel();
}

// ---------------------------------------------------------------------------
// Another connection holds the terminal's row while the operator removes it
// from the window: one error box, the row stays in the list and in the
// database with all its rows; once released, the same removal goes through.

TEST_F(Falha, BloqueioDeOutraConexaoPelaJanela) {
    Povoa();
    amb.EscreveIni(Ini("LockTimeout=1\r\n"));
    const std::string antes = Retrato();
    Abre();
    ASSERT_EQ(ErrosMostrados(), 0);

    testsupport::RowLock outra(amb.db,
                               "UPDATE TERMINAL_Z SET TERZ_NUMERO = 2 WHERE TERZ_TERM_ID = 1 AND TERZ_TERM_EMPR_ID = 0");

    auto& ds = Lista();
    auto* dm = data::dmTerminal;
    for (ds.First(); dm->cdsTerminalTERM_ID.AsInteger() != 1 || dm->cdsTerminalTERM_EMPR_ID.AsInteger() != 0;)
        ds.Next();
    ASSERT_NO_FATAL_FAILURE(RemocaoQueFalha(2u, kErroExclusao, kEmUso));
    EXPECT_EQ(ErrosMostrados(), 0);  // handled, not the platform's box
    EXPECT_EQ(LinhasDaGrade(), 4);
    EXPECT_EQ(dm->cdsTerminalTERM_ID.AsInteger(), 1);
    EXPECT_EQ(dm->cdsTerminalTERM_EMPR_ID.AsInteger(), 0);

    outra.Release();
    EXPECT_EQ(Retrato(), antes);  // TERMINAL_CONF's delete was undone too
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().size(), 3u);
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(LinhasDaGrade(), 3);
    EXPECT_EQ(amb.db.Count("TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = 1 AND TRCF_TERM_EMPR_ID = 0"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = 1"), 0);
    EXPECT_EQ(amb.db.Count("TERMINAL"), 3);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), 2);
    Usavel();
}

}  // namespace
