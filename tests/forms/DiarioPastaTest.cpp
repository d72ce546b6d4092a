// The journal's folder is looked at before it is trusted: terminais/ and
// removals/ are made mode 700 when they are the user's own, refused when
// they are links or another user's; the folders above them are never
// changed and must be nobody else's to write. Through the window, a refused
// folder deletes nothing and the second line says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QTest>

#include "data/DiarioRemocoes.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/PastaTemporaria.h"
#include "tests/support/PeloNome.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOutro = 65534;   // nobody: a user that is not the one running

unsigned Modo(const std::string& caminho) {
    struct stat st{};
    lstat(caminho.c_str(), &st);
    return st.st_mode & 07777;
}

struct Caso {
    const char* nome;
    // Makes the situation under base (the XDG_DATA_HOME of the case);
    // false when the system does not let it be made (not root).
    std::function<bool(const std::string& base)> prepara;
    const char* recusa;   // the reason's words, or null where the entry is written
};
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

bool Dono(const std::string& caminho, uid_t uid) { return lchown(caminho.c_str(), uid, uid) == 0; }

const Caso kCasos[] = {
    {"removals_777_fica_700",
     [](const std::string& b) {
         fs::create_directories(b + "/terminais/removals");
         chmod((b + "/terminais").c_str(), 0755);
         chmod((b + "/terminais/removals").c_str(), 0777);
         return true;
     },
     nullptr},
    {"removals_de_outro_usuario",
     [](const std::string& b) {
         fs::create_directories(b + "/terminais/removals");
         chmod((b + "/terminais/removals").c_str(), 0777);
         return Dono(b + "/terminais/removals", kOutro);
     },
     "pertence a outro usu\xE1rio"},
    {"terminais_de_outro_usuario",
     [](const std::string& b) {
         fs::create_directories(b + "/terminais/removals");
         return Dono(b + "/terminais", kOutro);
     },
     "pertence a outro usu\xE1rio"},
    {"terminais_link_para_pasta_de_outro",
     [](const std::string& b) {
         const std::string alheia = b + "/../alheia";
         fs::create_directories(alheia + "/removals");
         fs::create_directory_symlink(alheia, b + "/terminais");
         return Dono(alheia, kOutro) && Dono(alheia + "/removals", kOutro);
     },
     "\xE9 um link"},
    {"terminais_link_para_pasta_propria",
     [](const std::string& b) {
         const std::string propria = b + "/../propria";
         fs::create_directories(propria + "/removals");
         chmod(propria.c_str(), 0700);
         fs::create_directory_symlink(propria, b + "/terminais");
         return true;
     },
     "\xE9 um link"},
    {"removals_link",
     [](const std::string& b) {
         fs::create_directories(b + "/terminais");
         fs::create_directories(b + "/outra");
         fs::create_directory_symlink(b + "/outra", b + "/terminais/removals");
         return true;
     },
     "\xE9 um link"},
    {"pasta_acima_gravavel_por_todos",
     [](const std::string& b) {
         chmod(b.c_str(), 0777);
         return true;
     },
     "pode ser alterada por outros usu\xE1rios"},
    {"pasta_acima_de_outro_usuario",
     [](const std::string& b) { return Dono(b, kOutro); },
     "pertence a outro usu\xE1rio"},
    {"pasta_acima_com_sticky_como_tmp",
     [](const std::string& b) {
         chmod(b.c_str(), 01777);
         return true;
     },
     nullptr},
};

class PastaConferida : public ::testing::TestWithParam<Caso> {};

TEST_P(PastaConferida, UsadaSoQuandoEDoUsuario) {
    const Caso& c = GetParam();
    testsupport::PastaTemporaria raiz("terminais-pasta");
    chmod(raiz.Caminho().c_str(), 0700);
    // The base stands for ~/.local/share: mode 755 as a home's usually is.
    const std::string base = raiz.Caminho() + "/share";
    fs::create_directories(base);
    chmod(base.c_str(), 0755);
    if (!c.prepara(base)) GTEST_SKIP() << "giving a folder to another user needs root: " << std::strerror(errno);
    const unsigned modoBase = Modo(base);
    const std::string pasta = base + "/terminais/removals";
    const std::string antes = fs::is_symlink(base + "/terminais") ? fs::read_symlink(base + "/terminais").string() : "";

    std::string erro, caminho;
    try {
        auto e = data::GravaEntrada(pasta, "20261222-101530-terminal-10", "-- x\n");
        e->Confirma();
        caminho = e->Caminho();
    } catch (const data::EDiario& e) {
        erro = e.Message;
    }
    // The folders above are as they were.
    EXPECT_EQ(Modo(base), modoBase);
    if (c.recusa) {
        EXPECT_TRUE(caminho.empty());
        EXPECT_NE(erro.find(c.recusa), std::string::npos) << erro;
        // Nothing written anywhere the link led, and the link left alone.
        if (!antes.empty()) {
            EXPECT_EQ(fs::read_symlink(base + "/terminais").string(), antes);
            std::error_code ec;
            for (const auto& f : fs::recursive_directory_iterator(antes, ec))
                EXPECT_TRUE(f.is_directory()) << "written: " << f.path();
        }
    } else {
        EXPECT_EQ(erro, "");
        EXPECT_EQ(Modo(base + "/terminais"), 0700u);
        EXPECT_EQ(Modo(pasta), 0700u);
        EXPECT_EQ(Modo(caminho), 0600u);
        EXPECT_EQ(caminho, pasta + "/20261222-101530-terminal-10.sql");
    }
    // Give back what was given away, so that the folder can go.
    std::error_code ec;
    for (const auto& f : fs::recursive_directory_iterator(raiz.Caminho(), ec)) lchown(f.path().c_str(), getuid(), getgid());
    lchown(base.c_str(), getuid(), getgid());
}

INSTANTIATE_TEST_SUITE_P(Casos, PastaConferida, ::testing::ValuesIn(kCasos), testsupport::PeloNome());

// Through the window: terminais/ a link to a folder of the user's own
// elsewhere. Nothing is deleted, the row stays, the second line names the
// folder and the reason.
class PastaRecusada : public testsupport::JanelaNoBanco {};

TEST_F(PastaRecusada, NadaSeApagaEOMotivoVaiNaSegundaLinha) {
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    amb.Conf(100, 10, 0);
    const std::string dados = amb.db.Dir() + "/dados";
    fs::create_directories(amb.db.Dir() + "/outra/removals");
    fs::create_directories(dados);
    chmod(dados.c_str(), 0700);
    fs::create_directory_symlink(amb.db.Dir() + "/outra", dados + "/terminais");
    Abre();
    Vai(10, 0);
    resp.Plan("Yes");
    resp.Plan("OK");
    forms::fTerminal->btnExcluir->Click();
    ASSERT_EQ(resp.Vistos().size(), 2u);
    const QStringList linhas = resp.Vistos()[1].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << resp.Vistos()[1].texto.toStdString();
    EXPECT_EQ(linhas[0].toStdString(), "Erro ao excluir dados da tabela terminal conf.");
    EXPECT_NE(linhas[1].indexOf(QString::fromStdString(dados + "/terminais")), -1) << linhas[1].toStdString();
    EXPECT_NE(linhas[1].indexOf(QString::fromUtf8("\u00e9 um link")), -1) << linhas[1].toStdString();
    EXPECT_EQ(Lista().RecordCount(), 1);
    Fecha();
    EXPECT_EQ(amb.db.Count("TERMINAL"), 1);
    EXPECT_EQ(amb.db.Count("TERMINAL_CONF"), 1);
    EXPECT_TRUE(fs::is_empty(amb.db.Dir() + "/outra/removals"));
}

}  // namespace
