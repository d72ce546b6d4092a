#pragma once
// TFuncoes: the suite's shared non-visual utility component: dialogs, the
// text cipher, and the host context and small data helpers its programs share.
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Component.h"

namespace funcoes {

using rtl::AnsiString;
using rtl::TStringList;

// Reads a machine-wide environment variable from the registry (HKEY_LOCAL_MACHINE
// ...\Session Manager\Environment). A string or expandable string gives its
// text up to the first NUL, unexpanded; a missing key or value gives "";
// a value of another type raises rtl::ERegistryException.
AnsiString LeAmbienteSistema(const AnsiString& nome);

// The 8-bit texts of the published properties travel in QVariant as
// std::string (Q_DECLARE_METATYPE in platform/vcl/Component.h).
class TFuncoes : public vcl::TComponent {
    Q_OBJECT
    // Published properties, in the order a stored form lists them.
    Q_PROPERTY(rtl::TStringList* Janelas MEMBER Janelas)
    Q_PROPERTY(std::string JanelasFechar MEMBER JanelasFechar)
    Q_PROPERTY(rtl::TStringList* HandleJanelas MEMBER HandleJanelas)
    Q_PROPERTY(dbx::TDBXTransaction* Transact MEMBER Transact)
    Q_PROPERTY(std::string Emp_NOME MEMBER Emp_NOME)
    Q_PROPERTY(std::string Usr_LOGIN MEMBER Usr_LOGIN)
    Q_PROPERTY(std::string Usr_NOME MEMBER Usr_NOME)
    Q_PROPERTY(int Emp_ID MEMBER Emp_ID)
    Q_PROPERTY(int Usr_ID MEMBER Usr_ID)
    Q_PROPERTY(std::string WindowsParams MEMBER WindowsParams)
    Q_PROPERTY(std::string WindowsReturn MEMBER WindowsReturn)
    Q_PROPERTY(std::string ParametrosAbertura MEMBER ParametrosAbertura)
    Q_PROPERTY(dbx::TSQLConnection* Conexao READ Conexao WRITE SetConexao)
    Q_PROPERTY(std::string JanelaAtiva MEMBER JanelaAtiva)
    Q_PROPERTY(std::string Conf_System MEMBER Conf_System)
    Q_PROPERTY(bool Impressao MEMBER Impressao)
    Q_PROPERTY(std::string Log_ID MEMBER Log_ID)
    Q_PROPERTY(rtl::TStringList* SetLabel MEMBER SetLabel)
    Q_PROPERTY(std::string InstallDIR READ InstallDIR WRITE SetInstallDIR)
    Q_PROPERTY(int WinTop MEMBER WinTop)
    Q_PROPERTY(double DtCalendario MEMBER DtCalendario)
    Q_PROPERTY(std::string Cod_ID MEMBER Cod_ID)
    Q_PROPERTY(std::string Machine_ID MEMBER Machine_ID)
    Q_PROPERTY(bool Caixa_Empr MEMBER Caixa_Empr)
    Q_PROPERTY(std::string RotinaGenerica MEMBER RotinaGenerica)
    Q_PROPERTY(std::string RelatorioGenerica MEMBER RelatorioGenerica)
    Q_PROPERTY(int ecfImpressora MEMBER ecfImpressora)
    Q_PROPERTY(std::string Values MEMBER Values)
    Q_PROPERTY(std::string Icode MEMBER Icode)
    Q_PROPERTY(bool Integracao READ Integracao WRITE SetIntegracao)
    Q_PROPERTY(int IdProdutoMorvane MEMBER IdProdutoMorvane)
    Q_PROPERTY(std::string BplAtiva MEMBER BplAtiva)
    Q_PROPERTY(funcoes::TFuncoes* Referencia READ Referencia)
    Q_PROPERTY(bool AtivoOmie READ AtivoOmie)
    Q_PROPERTY(std::string Omie_AppKey READ Omie_AppKey)
    Q_PROPERTY(std::string Omie_AppSecret READ Omie_AppSecret)

public:
    explicit TFuncoes(vcl::TComponent* owner = nullptr);
    ~TFuncoes() override;

    // --- dialogs (FuncoesDialogos.cpp) ---
    // tipo: 0 information, 1 warning, 2 error. Returns 1 OK, 6 Yes, 7 No,
    // 2 dismissed task dialog, 0 nothing shown.
    int Mensagem(const AnsiString& texto, int tipo, bool simNao);
    int MensagemWindows(const AnsiString& texto, int tipo, bool simNao);
    AnsiString VersaoArquivo(const AnsiString& arquivo);

    // --- cipher (FuncoesCripto.cpp) ---
    // modo "C" enciphers, "D" deciphers (exact case); anything else, or an
    // empty texto, gives "". Deciphering raises rtl::EConvertError on a pair
    // that is not hexadecimal.
    AnsiString CriptoTexto(const AnsiString& modo, const AnsiString& texto);
    // CriptoTexto in mode "D" into plano, whose storage is reused: what a
    // pass over every row calls, with no string made per value.
    void Decifra(std::string_view cifrado, AnsiString& plano);

    // --- data helpers (Funcoes.cpp) ---
    // Runs SELECT campos FROM tabela [WHERE filtro] on Conexao; every row
    // becomes one line with each column's text followed by separador. Creates
    // lista when null (the caller owns it), clears it otherwise. True when
    // the query ran and returned a row; on failure erro holds the message and
    // the statement.
    bool SelectLista(const AnsiString& campos, const AnsiString& tabela, const AnsiString& filtro,
                     TStringList*& lista, AnsiString& erro, const AnsiString& separador);
    // The n-th field (from 1) of a line in which every field ends with
    // separador; n <= 0 leaves campo as passed in.
    void PegaCampo(const AnsiString& linha, int n, char separador, AnsiString& campo);

    // --- published properties ---
    // The plain ones are fields: reading and writing them, by name or
    // through the property system, has no other effect. Janelas and
    // HandleJanelas start as lists of the component's own; a list the host
    // assigns instead stays the host's.
    TStringList* Janelas = nullptr;
    AnsiString JanelasFechar;
    TStringList* HandleJanelas = nullptr;
    dbx::TDBXTransaction* Transact = nullptr;
    AnsiString Emp_NOME, Usr_LOGIN, Usr_NOME;
    int Emp_ID = 0, Usr_ID = 0;
    AnsiString WindowsParams, WindowsReturn, ParametrosAbertura;
    // Plain too, behind the accessors that the data module calls.
    dbx::TSQLConnection* Conexao() const { return conexao_; }
    void SetConexao(dbx::TSQLConnection* c) { conexao_ = c; }
    AnsiString JanelaAtiva, Conf_System;
    bool Impressao = false;
    AnsiString Log_ID;
    TStringList* SetLabel = nullptr;
    // Looked up afresh on every read: MORVANEDIR from the machine-wide
    // environment, else the executable's folder. Writing changes nothing.
    AnsiString InstallDIR() const;
    void SetInstallDIR(const AnsiString&) {}
    int WinTop = 0;
    double DtCalendario = 0;
    AnsiString Cod_ID, Machine_ID;
    bool Caixa_Empr = false;
    AnsiString RotinaGenerica, RelatorioGenerica;
    int ecfImpressora = 0;
    AnsiString Values, Icode;
    // Read: the integration flag of company 0, queried once per cache reset.
    // Write: the value is ignored; the next read queries again.
    bool Integracao();
    void SetIntegracao(bool);
    int IdProdutoMorvane = 0;
    AnsiString BplAtiva;
    TFuncoes* Referencia() { return this; }
    // Loads the Omie credentials of Emp_ID; once loaded they stay.
    bool AtivoOmie();
    const AnsiString& Omie_AppKey() const { return omieAppKey_; }
    const AnsiString& Omie_AppSecret() const { return omieAppSecret_; }

private:
    bool LeIntegracao();

    std::unique_ptr<TStringList> janelasProprio_, handleJanelasProprio_;
    dbx::TSQLConnection* conexao_ = nullptr;
    AnsiString omieAppKey_, omieAppSecret_;
    int CacheIntegracao = -1;  // -1 not read yet, 0 false, 1 true
    bool CacheAtivoOmie = false;
};

}  // namespace funcoes
