// TFuncoes without a database: the published properties as a stored form
// sees them, ownership, PegaCampo, the installation folder.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <QMetaProperty>
#include <QPointer>

#include "forms/ufTerminal.h"
#include "funcoes/Funcoes.h"
#include "platform/rtl/Paths.h"
#include "platform/win/Registry.h"
#include "tests/support/ArquivoDeRegistro.h"

namespace {

using funcoes::TFuncoes;

// Sorts the table by what the tests may expect of a property. Simples can be written by name and
// reads back the same value. LeituraEspecial accepts a write, but its getter works out its own
// answer. SoLeitura makes setProperty fail.
enum class Acesso { Simples, LeituraEspecial, SoLeitura };

// The type is kept as text because the tests branch on it by string comparison. A row with a new
// type needs a case in TipoDe and in the branches of the two tests that loop over the table by
// type.
struct Propriedade {
    const char* nome;
    const char* tipo;
    Acesso acesso;
};

// Declaration order, as the stored form lists them.
const Propriedade kPropriedades[] = {
    {"Janelas", "rtl::TStringList*", Acesso::Simples},
    {"JanelasFechar", "std::string", Acesso::Simples},
    {"HandleJanelas", "rtl::TStringList*", Acesso::Simples},
    {"Transact", "dbx::TDBXTransaction*", Acesso::Simples},
    {"Emp_NOME", "std::string", Acesso::Simples},
    {"Usr_LOGIN", "std::string", Acesso::Simples},
    {"Usr_NOME", "std::string", Acesso::Simples},
    {"Emp_ID", "int", Acesso::Simples},
    {"Usr_ID", "int", Acesso::Simples},
    {"WindowsParams", "std::string", Acesso::Simples},
    {"WindowsReturn", "std::string", Acesso::Simples},
    {"ParametrosAbertura", "std::string", Acesso::Simples},
    {"Conexao", "dbx::TSQLConnection*", Acesso::Simples},
    {"JanelaAtiva", "std::string", Acesso::Simples},
    {"Conf_System", "std::string", Acesso::Simples},
    {"Impressao", "bool", Acesso::Simples},
    {"Log_ID", "std::string", Acesso::Simples},
    {"SetLabel", "rtl::TStringList*", Acesso::Simples},
    {"InstallDIR", "std::string", Acesso::LeituraEspecial},
    {"WinTop", "int", Acesso::Simples},
    {"DtCalendario", "double", Acesso::Simples},
    {"Cod_ID", "std::string", Acesso::Simples},
    {"Machine_ID", "std::string", Acesso::Simples},
    {"Caixa_Empr", "bool", Acesso::Simples},
    {"RotinaGenerica", "std::string", Acesso::Simples},
    {"RelatorioGenerica", "std::string", Acesso::Simples},
    {"ecfImpressora", "int", Acesso::Simples},
    {"Values", "std::string", Acesso::Simples},
    {"Icode", "std::string", Acesso::Simples},
    {"Integracao", "bool", Acesso::LeituraEspecial},
    {"IdProdutoMorvane", "int", Acesso::Simples},
    {"BplAtiva", "std::string", Acesso::Simples},
    {"Referencia", "funcoes::TFuncoes*", Acesso::SoLeitura},
    {"AtivoOmie", "bool", Acesso::SoLeitura},
    {"Omie_AppKey", "std::string", Acesso::SoLeitura},
    {"Omie_AppSecret", "std::string", Acesso::SoLeitura},
};

// Maps the table's spelling to Qt's type id. An unknown spelling gives an invalid QMetaType, which
// cannot equal that of a property with a valid type, so a misspelt row fails in the declaration
// test.
QMetaType TipoDe(const std::string& tipo) {
    if (tipo == "std::string") return QMetaType::fromType<std::string>();
    if (tipo == "int") return QMetaType::fromType<int>();
    if (tipo == "bool") return QMetaType::fromType<bool>();
    if (tipo == "double") return QMetaType::fromType<double>();
    if (tipo == "rtl::TStringList*") return QMetaType::fromType<rtl::TStringList*>();
    if (tipo == "dbx::TDBXTransaction*") return QMetaType::fromType<dbx::TDBXTransaction*>();
    if (tipo == "dbx::TSQLConnection*") return QMetaType::fromType<dbx::TSQLConnection*>();
    if (tipo == "funcoes::TFuncoes*") return QMetaType::fromType<funcoes::TFuncoes*>();
    return QMetaType();
}

// The machine-wide environment key of the test's own registry file.
class RegistroDeTeste : public testsupport::ArquivoDeRegistro {
public:
    RegistroDeTeste() : ArquivoDeRegistro("funcoes-hklm") {}
    // The key with these lines; nullopt: no registry file at all.
    void Ambiente(const std::optional<std::string>& linhas) const {
        // Differs from an empty string, which would still write the header and the key, just
        // without values in it.
        if (!linhas) return Grava(std::nullopt);
        // The lines passed in go straight after the key, so they must bring their own CRLF and
        // .reg escaping: a value C:\Morvane is written with two backslashes in the file, and so
        // with four in a C++ literal.
        Grava("Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\r\n" +
              *linhas);
    }
};

// Fixes the executable's path before a test body runs, so the folder InstallDIR falls back to is
// known: /opt/terminais/bin/. A test may replace the path midway, since SetUp sets it again for
// the next one.
class Funcoes : public ::testing::Test {
protected:
    void SetUp() override { rtl::SetExeFileNameForTests("/opt/terminais/bin/terminais"); }
    void TearDown() override { rtl::SetExeFileNameForTests(""); }
    RegistroDeTeste registro;
};

TEST_F(Funcoes, PropriedadesPublicadasNaOrdemDeDeclaracao) {
    TFuncoes f;
    const QMetaObject* mo = f.metaObject();
    // propertyCount includes inherited properties and propertyOffset is how many those are, so the
    // difference is what TFuncoes itself declares. The assertion comes first because the loop
    // below indexes by position and needs both lists to have the same length.
    ASSERT_EQ(mo->propertyCount() - mo->propertyOffset(), static_cast<int>(std::size(kPropriedades)));
    for (int i = 0; i < static_cast<int>(std::size(kPropriedades)); ++i) {
        const Propriedade& esperada = kPropriedades[i];
        const QMetaProperty p = mo->property(mo->propertyOffset() + i);
        EXPECT_STREQ(p.name(), esperada.nome);
        // Compares type ids rather than names, so the check does not depend on how the declaration
        // spells the type; typeName only serves the failure message.
        EXPECT_EQ(p.metaType(), TipoDe(esperada.tipo)) << esperada.nome << " is " << p.typeName();
        EXPECT_TRUE(p.isReadable()) << esperada.nome;
        // LeituraEspecial rows count as writable here: their setters exist, even though what is
        // written does not come back.
        EXPECT_EQ(p.isWritable(), esperada.acesso != Acesso::SoLeitura) << esperada.nome;
    }
    // Name and Tag come from the component base, before these.
    EXPECT_GE(mo->indexOfProperty("Name"), 0);
    EXPECT_LT(mo->indexOfProperty("Tag"), mo->propertyOffset());
}

// Walks the whole table on a fresh object and picks the expected default by type. InstallDIR is
// skipped since it has a value from the start, the executable's folder or the environment
// variable; AtivoOmie is skipped too.
TEST_F(Funcoes, PadroesDepoisDaCriacao) {
    TFuncoes f;
    for (const Propriedade& p : kPropriedades) {
        const std::string nome = p.nome;
        // Read through the property system, as a stored form's writer would.
        if (nome == "AtivoOmie" || nome == "InstallDIR") continue;
        const QVariant v = f.property(p.nome);
        ASSERT_TRUE(v.isValid()) << nome;
        const std::string tipo = p.tipo;
        if (tipo == "std::string") {
            // The two Omie credentials read "no_key" while there is no database to supply them;
            // the other strings checked here start empty.
            const std::string esperado = (nome == "Omie_AppKey" || nome == "Omie_AppSecret") ? "no_key" : "";
            EXPECT_EQ(v.value<std::string>(), esperado) << nome;
        } else if (tipo == "int") {
            EXPECT_EQ(v.toInt(), 0) << nome;
        } else if (tipo == "bool") {
            EXPECT_FALSE(v.toBool()) << nome;
        } else if (tipo == "double") {
            EXPECT_EQ(v.toDouble(), 0.0) << nome;
        } else if (tipo == "rtl::TStringList*") {
            // Janelas and HandleJanelas are created with the component and start empty. SetLabel
            // belongs to the host form, so it stays null until the host assigns a list.
            rtl::TStringList* l = v.value<rtl::TStringList*>();
            if (nome == "SetLabel") {
                EXPECT_EQ(l, nullptr);
            } else {
                ASSERT_NE(l, nullptr) << nome;
                EXPECT_EQ(l->Count(), 0) << nome;
            }
        } else if (tipo == "funcoes::TFuncoes*") {
            EXPECT_EQ(v.value<TFuncoes*>(), &f);
            EXPECT_EQ(f.Referencia(), &f);
        } else {
            // Transact and Conexao are the rows that reach this branch. Both are checked again
            // below through their typed members.
            EXPECT_EQ(v.value<void*>(), nullptr) << nome;
        }
    }
    // Two separate lists: if both members shared one, entries added to either would appear in the
    // other.
    EXPECT_NE(f.Janelas, f.HandleJanelas);
    EXPECT_EQ(f.Transact, nullptr);
    EXPECT_EQ(f.Conexao(), nullptr);
    EXPECT_EQ(f.Tag(), 0);
}

TEST_F(Funcoes, PropriedadesSimplesSaoGravadasPeloNome) {
    TFuncoes f;
    rtl::TStringList lista;
    // Borrows the list's address as a non-null pointer, because the test compares addresses and
    // needs no connection.
    dbx::TSQLConnection* conexao = reinterpret_cast<dbx::TSQLConnection*>(&lista);  // never dereferenced
    int n = 0;
    for (const Propriedade& p : kPropriedades) {
        if (p.acesso != Acesso::Simples) continue;
        const std::string tipo = p.tipo;
        // Counts just the Simples rows, so each int property gets a different number and two
        // swapped members would show up. Emp_ID gets 8 and Usr_ID 9; WinTop gets 19, not 20,
        // because InstallDIR before it is skipped.
        ++n;
        QVariant valor;
        // The byte E7 followed by a space is not valid UTF-8, so a setter that passed the text
        // through a UTF-8 conversion would alter it. Appending the property's name keeps the
        // strings distinct.
        if (tipo == "std::string") valor = QVariant::fromValue(std::string("valor \xE7 ") + p.nome);
        else if (tipo == "int") valor = n;
        else if (tipo == "bool") valor = true;
        else if (tipo == "double") valor = 45000.5;
        else if (tipo == "rtl::TStringList*") valor = QVariant::fromValue(&lista);
        else if (tipo == "dbx::TSQLConnection*") valor = QVariant::fromValue(conexao);
        else if (tipo == "dbx::TDBXTransaction*")
            valor = QVariant::fromValue(reinterpret_cast<dbx::TDBXTransaction*>(&lista));
        // For a name the class does not declare, setProperty stores a dynamic property and returns
        // false. The return value therefore matters: reading back alone would succeed even for a
        // wrong name.
        ASSERT_TRUE(f.setProperty(p.nome, valor)) << p.nome;
        EXPECT_EQ(f.property(p.nome), valor) << p.nome;
    }
    // Reads the members directly, to show that the writes by name reached them.
    EXPECT_EQ(f.Emp_NOME, "valor \xE7 Emp_NOME");
    EXPECT_EQ(f.SetLabel, &lista);
    EXPECT_EQ(f.Conexao(), conexao);
    // The component is destroyed after this body ends, so the borrowed addresses are taken out
    // first; its destructor must not meet them as a real connection or transaction.
    f.SetConexao(nullptr);
    f.Transact = nullptr;
}

// For a declared property without a setter, setProperty returns false and leaves the value as it
// was, which the reads afterwards confirm.
TEST_F(Funcoes, PropriedadesSoDeLeituraRecusamEscrita) {
    TFuncoes f;
    EXPECT_FALSE(f.setProperty("Omie_AppKey", QVariant::fromValue(std::string("k"))));
    EXPECT_FALSE(f.setProperty("Referencia", QVariant::fromValue(static_cast<TFuncoes*>(nullptr))));
    EXPECT_FALSE(f.setProperty("AtivoOmie", true));
    EXPECT_EQ(f.Omie_AppKey(), "no_key");
    EXPECT_EQ(f.property("Referencia").value<TFuncoes*>(), &f);
}

// The write succeeds, since the property has a setter, but the getter still answers false while no
// connection is set.
TEST_F(Funcoes, IntegracaoSemConexaoEFalsaSejaOQueForEscrito) {
    TFuncoes f;
    EXPECT_FALSE(f.Integracao());
    ASSERT_TRUE(f.setProperty("Integracao", true));
    EXPECT_FALSE(f.property("Integracao").toBool());
}

TEST_F(Funcoes, ValoresGuardadosDoFormulario) {
    TFuncoes f;
    // Each value the window's stored form sets, first set to another.
    const struct {
        const char* nome;
        QVariant antes, depois;
    } valores[] = {
        {"Emp_ID", 7, 0},
        {"Usr_ID", 3, 0},
        {"Impressao", true, false},
        {"WinTop", 120, 0},
        {"Caixa_Empr", true, false},
        {"ecfImpressora", 2, 0},
        {"IdProdutoMorvane", 9, 0},
    };
    // The expected final values equal the constructor's defaults (0 and false). Without this first
    // write, the test would pass even if AtribuiValoresDoFormulario did nothing.
    for (const auto& v : valores) ASSERT_TRUE(f.setProperty(v.nome, v.antes)) << v.nome;
    // Emp_NOME is not among the form's stored values, so a text set earlier has to survive the
    // call.
    f.Emp_NOME = "mantido";
    forms::AtribuiValoresDoFormulario(f);
    for (const auto& v : valores) EXPECT_EQ(f.property(v.nome), v.depois) << v.nome;
    EXPECT_EQ(f.Emp_NOME, "mantido");
}

// The component frees the lists it made, never the host's; its owner frees it.
TEST_F(Funcoes, Posse) {
    vcl::TComponent dono;
    QPointer<TFuncoes> f = new TFuncoes(&dono);
    EXPECT_EQ(f->Owner(), &dono);
    // These lists live on the stack. The assignments below replace the members that pointed to the
    // constructor's own lists, so the destructor cannot simply free whatever Janelas and
    // HandleJanelas point to at that moment.
    rtl::TStringList rotulos{"a"}, janelas{"b"}, handles{"c"};
    f->SetLabel = &rotulos;
    f->Janelas = &janelas;
    f->HandleJanelas = &handles;
    delete f.data();
    EXPECT_TRUE(dono.children().isEmpty());  // destruction detached it from its owner
    // Reads the three lists after the component is gone; their single entries join to "abc" if
    // none was freed or changed.
    EXPECT_EQ(rotulos[0] + janelas[0] + handles[0], "abc");
}

TEST_F(Funcoes, DonoLiberaOComponente) {
    auto* dono = new vcl::TComponent;
    QPointer<TFuncoes> f = new TFuncoes(dono);
    f->Janelas->Add("janela");
    delete dono;
    // QPointer becomes null when its object is destroyed, so this shows that deleting the owner
    // also deleted the component.
    EXPECT_TRUE(f.isNull());
}

// The field's content before the call matters: "x" shows that a missing field is overwritten with
// an empty string, and "fica" that the field is left alone.
struct CasoCampo {
    std::string linha;
    int n;
    char separador;
    std::string antes, depois;
};

// Fields count from 1. An n past the last field empties the result, while n of 0 or less leaves it
// untouched. A trailing separator does not shift the numbering: in "a;b;" field 2 is "b" and field
// 3 is empty.
TEST_F(Funcoes, PegaCampo) {
    const CasoCampo casos[] = {
        {"a;b", 1, ';', "x", "a"},
        {"a;b", 2, ';', "x", "b"},
        {"a;b", 3, ';', "x", ""},
        {"a;;c", 2, ';', "x", ""},
        {"a;;c", 3, ';', "x", "c"},
        {"", 1, ';', "x", ""},
        {"a;b", 0, ';', "fica", "fica"},
        {"a;b", -3, ';', "fica", "fica"},
        {"a;b;", 2, ';', "x", "b"},   // a line as SelectLista makes it
        {"a;b;", 3, ';', "x", ""},
        {";b;", 1, ';', "x", ""},
        {"a|b;c", 2, '|', "x", "b;c"},
        {"a;b", INT_MAX, ';', "x", ""},
    };
    TFuncoes f;
    for (const auto& c : casos) {
        std::string linha = c.linha, campo = c.antes;
        f.PegaCampo(linha, c.n, c.separador, campo);
        EXPECT_EQ(campo, c.depois) << "'" << c.linha << "' n=" << c.n;
        // The line being split must come back unchanged.
        EXPECT_EQ(linha, c.linha);
    }
    // The field may be the very string being split.
    std::string mesmo = "um;dois;";
    // Source and destination are the same object here, so PegaCampo must not clear the field
    // before it has finished reading the line.
    f.PegaCampo(mesmo, 2, ';', mesmo);
    EXPECT_EQ(mesmo, "dois");
}

struct CasoInstalacao {
    const char* nome;
    std::optional<std::string> ambiente;  // the Environment key's lines; nullopt: no registry file
    std::string esperado;
};

// The fallback folder ends in a slash, but the variable's value is returned exactly as stored,
// with no separator added and nothing expanded. Code that appends a file name cannot count on a
// trailing separator.
TEST_F(Funcoes, InstallDIR) {
    const CasoInstalacao casos[] = {
        {"no registry file", std::nullopt, "/opt/terminais/bin/"},
        {"variable missing", "\"Path\"=\"C:\\\\Windows\"\r\n", "/opt/terminais/bin/"},
        {"variable empty", "\"MORVANEDIR\"=\"\"\r\n", "/opt/terminais/bin/"},
        {"no backslash added", "\"MORVANEDIR\"=\"C:\\\\Morvane\"\r\n", "C:\\Morvane"},
        {"a Linux folder", "\"MORVANEDIR\"=\"/srv/morvane\"\r\n", "/srv/morvane"},
        // The file is 8-bit, so the editor reads hex text as 8-bit bytes.
        {"expandable, left unexpanded", "\"MORVANEDIR\"=hex(2):25,50,46,25,5c,4d,00\r\n", "%PF%\\M"},
    };
    TFuncoes f;
    for (const auto& c : casos) {
        // The registry file changes under the same object, so a value cached from an earlier case
        // would fail the next one.
        registro.Ambiente(c.ambiente);
        EXPECT_EQ(f.InstallDIR(), c.esperado) << c.nome;
        EXPECT_EQ(f.property("InstallDIR").value<std::string>(), c.esperado) << c.nome;
        // LeAmbienteSistema gives the bare variable, empty when it is missing, empty or without a
        // registry file. The executable's folder is InstallDIR's own fallback, so for those cases
        // the two results differ.
        EXPECT_EQ(funcoes::LeAmbienteSistema("MORVANEDIR"), c.esperado == "/opt/terminais/bin/" ? "" : c.esperado);
    }
}

TEST_F(Funcoes, InstallDIREBuscadoACadaLeituraEEscritasSaoIgnoradas) {
    TFuncoes f;
    registro.Ambiente("\"MORVANEDIR\"=\"/um\"\r\n");
    EXPECT_EQ(f.InstallDIR(), "/um");
    // The setter accepts the value and drops it, so a stored form can carry InstallDIR without
    // overriding the machine's setting.
    ASSERT_TRUE(f.setProperty("InstallDIR", QVariant::fromValue(std::string("/escrito"))));
    EXPECT_EQ(f.InstallDIR(), "/um");
    registro.Ambiente("\"MORVANEDIR\"=\"/dois\"\r\n");
    EXPECT_EQ(f.InstallDIR(), "/dois");
    // The fallback follows the current executable path too: /outro/lugar/terminais gives
    // /outro/lugar/.
    rtl::SetExeFileNameForTests("/outro/lugar/terminais");
    registro.Ambiente(std::nullopt);
    EXPECT_EQ(f.InstallDIR(), "/outro/lugar/");
}

// A value of the wrong type is an error, unlike a missing or empty one, which falls back to the
// executable's folder.
TEST_F(Funcoes, InstallDIRDeOutroTipoLevantaOErroDoRegistro) {
    TFuncoes f;
    registro.Ambiente("\"MORVANEDIR\"=dword:00000001\r\n");
    try {
        f.InstallDIR();
        ADD_FAILURE() << "no error";
    } catch (const rtl::ERegistryException& e) {
        EXPECT_EQ(e.Message, "Invalid data type for 'MORVANEDIR'");
    }
    // Another variable of the same key reads normally.
    registro.Ambiente("\"MORVANEDIR\"=dword:00000001\r\n\"OS\"=\"Windows_NT\"\r\n");
    EXPECT_EQ(funcoes::LeAmbienteSistema("OS"), "Windows_NT");
}

// The executable's folder and the variable are file names: converted to the
// program's Windows-1252 exactly, or refused with a message naming the
// folder, never approximated.
TEST_F(Funcoes, InstallDIRConvertePastasSemPerda) {
    TFuncoes f;
    // The executable's path is UTF-8, the result Windows-1252: the pairs C3 A7 and C3 A3 become
    // the single bytes E7 and E3.
    rtl::SetExeFileNameForTests("/opt/Automa\xC3\xA7\xC3\xA3o/terminais");
    EXPECT_EQ(f.InstallDIR(), "/opt/Automa\xE7\xE3o/");
    // In the messages, characters that Windows-1252 has stay as they are (F3), others appear as
    // their code point, and a byte that is not valid UTF-8 appears in hex, as <FF>. The literals
    // are split after an escape because a following "d" would be read as another hex digit.
    const struct {
        const char* exe;
        const char* message;
    } recusados[] = {
        {"/opt/\xC5\x81\xC3\xB3" "d\xC5\xBA/terminais",
         "The folder name \"/opt/<U+0141>\xF3" "d<U+017A>/\" holds characters that Windows-1252 cannot hold."},
        {"/opt/x\xFF/terminais", "The folder name \"/opt/x<FF>/\" holds characters that Windows-1252 cannot hold."},
    };
    for (const auto& c : recusados) {
        rtl::SetExeFileNameForTests(c.exe);
        try {
            f.InstallDIR();
            ADD_FAILURE() << "an approximated folder for " << c.message;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    // The variable's value, from a UTF-8 export.
    rtl::SetExeFileNameForTests("/opt/terminais/bin/terminais");
    const std::string file = win::RegistryFileHKLM();
    // Writes the file directly because Ambiente writes no byte order mark, and here the mark is
    // what declares the text UTF-8. The temporary stream closes at the end of the statement, so
    // the file is complete before InstallDIR reads it.
    auto escreve = [&](const std::string& valor) {
        std::ofstream(file, std::ios::binary)
            << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\r\n"
               "\"MORVANEDIR\"=\"" << valor << "\"\r\n";
    };
    escreve("/opt/Automa\xC3\xA7\xC3\xA3o");
    EXPECT_EQ(f.InstallDIR(), "/opt/Automa\xE7\xE3o");
    escreve("/opt/a\xE2\x88\x95" "b");  // U+2215, which best fit turns into "/"
    try {
        f.InstallDIR();
        ADD_FAILURE() << "an approximated folder";
    } catch (const rtl::ERegistryException& e) {
        EXPECT_EQ(e.Message, "The value 'MORVANEDIR' holds characters that Windows-1252 cannot hold: \"/opt/a<U+2215>b\"");
    }
}

}  // namespace
