// Connection set-up from morvane.ini: each setting and each way it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/udmterminal.h"
#include "tests/data/Ambiente.h"
#include "tests/support/PeloNome.h"

namespace {

// Drives data::TdmTerminal against a real throwaway database, with morvane.ini as the only input
// that varies. Ambiente must come first and the ini must be written before a module is built,
// because the constructor already reads it and tries to connect. The table of Caso rows covers
// success and failure, checking the connection state, the error text and the number of parameters.
// The tests after it look at the values that reach the connection, the defaults, an accented
// program folder and an empty database setting.
struct Caso {
    const char* nome;
    const char* ini;          // nullptr: no morvane.ini at all; {DB} is the database
    bool conectado;           // ConectaBanco's result and the connection's state
    const char* erro;         // expected error text, or a part of it ("" = empty)
    int parametros;           // expected count of Params lines, -1 = don't care
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Caso;
// failures then show the row's name.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }


const std::string kBase = ambiente::IniPadrao();

// Appends to the standard ini, whose last section is DBConfig. Text without a section header of
// its own therefore adds a DBConfig key, while "[DBParam]" opens the second section.
std::string Com(const std::string& extra) { return kBase + extra; }

class ConectaBanco : public ::testing::TestWithParam<Caso> {};

TEST_P(ConectaBanco, AplicaOIni) {
    const Caso& c = GetParam();
    ambiente::Ambiente amb;
    if (c.ini) amb.EscreveIni(c.ini);
    data::TdmTerminal dm(nullptr);
    EXPECT_EQ(dm.dbTerminal.Connected(), c.conectado);
    if (c.parametros >= 0) {
        EXPECT_EQ(dm.dbTerminal.Params.Count(), c.parametros);
    }

    data::TdmTerminal outro(nullptr);
    rtl::AnsiString erro = "lixo";
    EXPECT_EQ(outro.ConectaBanco(erro), c.conectado);
    if (*c.erro == '\0')
        EXPECT_EQ(erro, "");
    else
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
    // Never the password, whatever went wrong.
    EXPECT_EQ(erro.find("masterkey"), std::string::npos) << erro;

    // With the attach started ahead the module ends the same, and the
    // process attaches no more often.
    std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    { data::TdmTerminal semAdiantar(nullptr); }
    const std::uint64_t tentativas = dbx::TSQLConnection::AttachCount() - antes;
    antes = dbx::TSQLConnection::AttachCount();
    data::TConexaoAdiantada adiantada = data::TConexaoAdiantada::Inicia();
    if (c.conectado) {
        EXPECT_TRUE(adiantada.Iniciada());
    }
    data::TdmTerminal adiantado(nullptr, std::move(adiantada));
    EXPECT_EQ(adiantado.dbTerminal.Connected(), c.conectado);
    EXPECT_EQ(dbx::TSQLConnection::AttachCount() - antes, tentativas);
}

// What main starts is the data module's alone: another connection with the
// very same settings attaches by itself, and leaves it for the module; the
// module configures its connection from the ini read when it was started,
// not from the file as it is by then.
TEST(ConectaAdiantada, SoOModuloAdotaEOIniELidoUmaVez) {
    ambiente::Ambiente amb;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    data::TConexaoAdiantada adiantada = data::TConexaoAdiantada::Inicia();
    ASSERT_TRUE(adiantada.Iniciada());
    adiantada.Assenta();
    // The file changes (its database gone from it) after it was read.
    amb.EscreveIni("[DBConfig]\r\nDataBase=\r\n");

    std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    {
        dbx::TSQLConnection outra;
        amb.db.Configure(outra);
        outra.Open();
        EXPECT_TRUE(outra.Connected());
        EXPECT_EQ(dbx::TSQLConnection::AttachCount() - antes, 1u);
    }
    antes = dbx::TSQLConnection::AttachCount();
    data::TdmTerminal dm(nullptr, std::move(adiantada));
    EXPECT_TRUE(dm.dbTerminal.Connected());
    EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes);
    EXPECT_EQ(dm.dbTerminal.Params.Values("Database"), amb.db.Path());
    // Without it, the module reads the file as it is now.
    data::TdmTerminal semEla(nullptr);
    EXPECT_FALSE(semEla.dbTerminal.Connected());
}

// Caso keeps bare pointers, so texts built at run time need storage that outlives the table. Each
// row must use its own index below 32: reusing one would change or invalidate the text an earlier
// row points to.
std::string g_textos[32];
const char* T(int i, const std::string& s) { return (g_textos[i] = s).c_str(); }

// The counts are the DBConfig lines that reach Params: the standard ini has 5, one extra key makes
// 6, and DBParam lines add none. A bad driver still leaves 5, as Params are filled before it is
// rejected, whereas an empty connection name stops earlier, with 0.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConectaBanco,
    ::testing::Values(
        Caso{"sem_ini", nullptr, false, "", 0},
        Caso{"database_vazio", "[DBConfig]\nDataBase=\nUser_Name=SYSDBA\n", false, "", 0},
        Caso{"database_brancos", "[DBConfig]\nDataBase=    \n", false, "", 0},
        Caso{"sem_secao", "[Outra]\nDataBase={DB}\n", false, "", 0},
        Caso{"padrao", T(0, kBase), true, "", 5},
        Caso{"minusculas", "[dbconfig]\r\ndatabase={DB}\r\nuser_name=SYSDBA\r\n[dbparam]\r\nconnected=False\r\n",
             true, "", 2},
        Caso{"chave_extra_chega", T(1, kBase + "Qualquer=Coisa\r\n"), true, "", 6},
        Caso{"driver_vazio", T(2, Com("[DBParam]\r\nDriverName=\r\n")), false, "Missing DriverName property", 5},
        Caso{"driver_desconhecido", T(3, Com("[DBParam]\r\nDriverName=Oracle\r\n")), false, "Oracle", 5},
        Caso{"nome_vazio", T(4, Com("[DBParam]\r\nConnectionName=\r\n")), false, "Connection name missing", 0},
        Caso{"connected_false", T(5, Com("[DBParam]\r\nConnected=False\r\n")), true, "", 5},
        Caso{"connected_minusculo", T(6, Com("[DBParam]\r\nConnected=true\r\n")), true, "", 5},
        Caso{"biblioteca_inexistente", T(7, Com("[DBParam]\r\nVendorLib=libnaoexiste.so\r\n")), false,
             "libnaoexiste.so", 5},
        Caso{"arquivo_inexistente",
             "[DBConfig]\r\nDatabase=/nao/existe/banco.fdb\r\nUser_Name=SYSDBA\r\nPassword=masterkey\r\n", false,
             "/nao/existe/banco.fdb", 3}),
    testsupport::PeloNome());

// The connection's nine settings from morvane.ini.
struct Valores {
    const char* connectionName;
    const char* getDriverFunc;
    bool keepConnection, loadParamsOnConnect, loginPrompt;
    const char* libraryName;
    const char* vendorLib;
};

// The driver name is fixed to the one in IniPadrao, so this suits only inis built on that text
// without a DriverName in DBParam.
void EsperaValores(const dbx::TSQLConnection& c, const Valores& v) {
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(c.ConnectionName(), v.connectionName);
    EXPECT_EQ(c.DriverName, "InterBase (Core Lab)");
    EXPECT_EQ(c.GetDriverFunc, v.getDriverFunc);
    EXPECT_EQ(c.KeepConnection, v.keepConnection);
    EXPECT_EQ(c.LoadParamsOnConnect, v.loadParamsOnConnect);
    EXPECT_EQ(c.LoginPrompt, v.loginPrompt);
    EXPECT_EQ(c.LibraryName, v.libraryName);
    EXPECT_EQ(c.VendorLib, v.vendorLib);
}

TEST(ConectaBancoConfiguracoes, AplicaOsNoveValores) {
    ambiente::Ambiente amb;
    // KeepConnection is the telling flag: it is on by default, so ending up off shows that "true"
    // was read and did not count as "True". The blanks around Loja check that the connection name
    // is trimmed.
    amb.EscreveIni(kBase +
                   "[DBParam]\r\n"
                   "ConnectionName=  Loja  \r\n"
                   "GetDriverFunc=getSQLDriverINTERBASE\r\n"
                   "KeepConnection=true\r\n"
                   "LibraryName=dbxint.dll\r\n"
                   "LoadParamsOnConnect=TRUE\r\n"
                   "LoginPrompt=true\r\n"
                   "VendorLib=gds32.dll\r\n");
    data::TdmTerminal dm(nullptr);
    // Flags are on only for the exact text "True".
    EsperaValores(dm.dbTerminal, {"Loja", "getSQLDriverINTERBASE", false, false, false, "dbxint.dll", "gds32.dll"});
    // Params are the section's lines as written, values as read.
    EXPECT_EQ(dm.dbTerminal.Params[0], "DriverName=InterBase (Core Lab)");
    // EscreveIni has already replaced {DB}, so the real path is expected here.
    EXPECT_EQ(dm.dbTerminal.Params.Values("Database"), amb.db.Path());
}

TEST(ConectaBancoConfiguracoes, SemSecaoDBParamValemOsPadroes) {
    ambiente::Ambiente amb;
    amb.EscreveIniPadrao();
    data::TdmTerminal dm(nullptr);
    EsperaValores(dm.dbTerminal,
                  {"Morvane", "getSQLDriverInterBase", true, false, false, "dbexpida40.dll", "fbclient.dll"});
}

// A program installed in a folder with accented letters finds its
// morvane.ini there: the error names the driver the ini gives.
TEST(ConectaBancoConfiguracoes, PastaComAcentos) {
    char modelo[] = "/tmp/terminais-pasta.XXXXXX";
    ASSERT_NE(::mkdtemp(modelo), nullptr);
    // The escapes are the UTF-8 bytes of the two accented letters. The final o is not a
    // hexadecimal digit, so it ends the last escape instead of joining it.
    const std::string pasta = std::string(modelo) + "/Automa\xC3\xA7\xC3\xA3o";
    std::filesystem::create_directories(pasta);
    std::ofstream(pasta + "/morvane.ini", std::ios::binary)
        << "[DBConfig]\r\nDatabase=/srv/x.fdb\r\n[DBParam]\r\nDriverName=Oracle\r\n";
    rtl::SetExeFileNameForTests(pasta + "/terminais");
    {
        // Scoped so that the module is gone before the executable's name is reset and its folder
        // deleted.
        data::TdmTerminal dm(nullptr);
        rtl::AnsiString erro;
        EXPECT_FALSE(dm.ConectaBanco(erro));
        EXPECT_NE(erro.find("Oracle"), std::string::npos) << erro;
        EXPECT_EQ(dm.dbTerminal.Params.Values("Database"), "/srv/x.fdb");
    }
    // No Ambiente is used here, so the override that its destructor would drop has to be undone by
    // hand for the tests that follow.
    rtl::SetExeFileNameForTests({});
    std::filesystem::remove_all(modelo);
}

TEST(ConectaBancoConfiguracoes, DatabaseVazioNaoTocaAConexao) {
    ambiente::Ambiente amb;
    amb.EscreveIni("[DBConfig]\r\nDataBase=\r\nUser_Name=SYSDBA\r\n[DBParam]\r\nConnectionName=Outra\r\n");
    data::TdmTerminal dm(nullptr);
    // A marker set after the constructor's own attempt. If it is still the only line after the
    // call, Params were neither cleared nor given the User_Name line, and the DBParam name was not
    // applied either: the empty database ends the call first.
    dm.dbTerminal.Params.Add("Anterior=1");
    rtl::AnsiString erro;
    EXPECT_FALSE(dm.ConectaBanco(erro));
    EXPECT_EQ(erro, "");
    ASSERT_EQ(dm.dbTerminal.Params.Count(), 1);
    EXPECT_EQ(dm.dbTerminal.Params[0], "Anterior=1");
    EXPECT_NE(dm.dbTerminal.ConnectionName(), "Outra");
}

}  // namespace
