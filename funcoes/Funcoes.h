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
    Q_PROPERTY(rtl::TStringList* Janelas READ Janelas WRITE SetJanelas)
    Q_PROPERTY(std::string JanelasFechar READ JanelasFechar WRITE SetJanelasFechar)
    Q_PROPERTY(rtl::TStringList* HandleJanelas READ HandleJanelas WRITE SetHandleJanelas)
    Q_PROPERTY(dbx::TDBXTransaction* Transact READ Transact WRITE SetTransact)
    Q_PROPERTY(std::string Emp_NOME READ Emp_NOME WRITE SetEmp_NOME)
    Q_PROPERTY(std::string Usr_LOGIN READ Usr_LOGIN WRITE SetUsr_LOGIN)
    Q_PROPERTY(std::string Usr_NOME READ Usr_NOME WRITE SetUsr_NOME)
    Q_PROPERTY(int Emp_ID READ Emp_ID WRITE SetEmp_ID)
    Q_PROPERTY(int Usr_ID READ Usr_ID WRITE SetUsr_ID)
    Q_PROPERTY(std::string WindowsParams READ WindowsParams WRITE SetWindowsParams)
    Q_PROPERTY(std::string WindowsReturn READ WindowsReturn WRITE SetWindowsReturn)
    Q_PROPERTY(std::string ParametrosAbertura READ ParametrosAbertura WRITE SetParametrosAbertura)
    Q_PROPERTY(dbx::TSQLConnection* Conexao READ Conexao WRITE SetConexao)
    Q_PROPERTY(std::string JanelaAtiva READ JanelaAtiva WRITE SetJanelaAtiva)
    Q_PROPERTY(std::string Conf_System READ Conf_System WRITE SetConf_System)
    Q_PROPERTY(bool Impressao READ Impressao WRITE SetImpressao)
    Q_PROPERTY(std::string Log_ID READ Log_ID WRITE SetLog_ID)
    Q_PROPERTY(rtl::TStringList* SetLabel READ SetLabel WRITE SetSetLabel)
    Q_PROPERTY(std::string InstallDIR READ InstallDIR WRITE SetInstallDIR)
    Q_PROPERTY(int WinTop READ WinTop WRITE SetWinTop)
    Q_PROPERTY(double DtCalendario READ DtCalendario WRITE SetDtCalendario)
    Q_PROPERTY(std::string Cod_ID READ Cod_ID WRITE SetCod_ID)
    Q_PROPERTY(std::string Machine_ID READ Machine_ID WRITE SetMachine_ID)
    Q_PROPERTY(bool Caixa_Empr READ Caixa_Empr WRITE SetCaixa_Empr)
    Q_PROPERTY(std::string RotinaGenerica READ RotinaGenerica WRITE SetRotinaGenerica)
    Q_PROPERTY(std::string RelatorioGenerica READ RelatorioGenerica WRITE SetRelatorioGenerica)
    Q_PROPERTY(int ecfImpressora READ ecfImpressora WRITE SetecfImpressora)
    Q_PROPERTY(std::string Values READ Values WRITE SetValues)
    Q_PROPERTY(std::string Icode READ Icode WRITE SetIcode)
    Q_PROPERTY(bool Integracao READ Integracao WRITE SetIntegracao)
    Q_PROPERTY(int IdProdutoMorvane READ IdProdutoMorvane WRITE SetIdProdutoMorvane)
    Q_PROPERTY(std::string BplAtiva READ BplAtiva WRITE SetBplAtiva)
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
    // Janelas and HandleJanelas start as lists of the component's own; a list
    // the host assigns instead stays the host's.
    TStringList* Janelas() const { return janelas_; }
    void SetJanelas(TStringList* v) { janelas_ = v; }
    const AnsiString& JanelasFechar() const { return janelasFechar_; }
    void SetJanelasFechar(const AnsiString& v) { janelasFechar_ = v; }
    TStringList* HandleJanelas() const { return handleJanelas_; }
    void SetHandleJanelas(TStringList* v) { handleJanelas_ = v; }
    dbx::TDBXTransaction* Transact() const { return transact_; }
    void SetTransact(dbx::TDBXTransaction* v) { transact_ = v; }
    const AnsiString& Emp_NOME() const { return empNome_; }
    void SetEmp_NOME(const AnsiString& v) { empNome_ = v; }
    const AnsiString& Usr_LOGIN() const { return usrLogin_; }
    void SetUsr_LOGIN(const AnsiString& v) { usrLogin_ = v; }
    const AnsiString& Usr_NOME() const { return usrNome_; }
    void SetUsr_NOME(const AnsiString& v) { usrNome_ = v; }
    int Emp_ID() const { return empId_; }
    void SetEmp_ID(int v) { empId_ = v; }
    int Usr_ID() const { return usrId_; }
    void SetUsr_ID(int v) { usrId_ = v; }
    const AnsiString& WindowsParams() const { return windowsParams_; }
    void SetWindowsParams(const AnsiString& v) { windowsParams_ = v; }
    const AnsiString& WindowsReturn() const { return windowsReturn_; }
    void SetWindowsReturn(const AnsiString& v) { windowsReturn_ = v; }
    const AnsiString& ParametrosAbertura() const { return parametrosAbertura_; }
    void SetParametrosAbertura(const AnsiString& v) { parametrosAbertura_ = v; }
    dbx::TSQLConnection* Conexao() const { return conexao_; }
    void SetConexao(dbx::TSQLConnection* c) { conexao_ = c; }
    const AnsiString& JanelaAtiva() const { return janelaAtiva_; }
    void SetJanelaAtiva(const AnsiString& v) { janelaAtiva_ = v; }
    const AnsiString& Conf_System() const { return confSystem_; }
    void SetConf_System(const AnsiString& v) { confSystem_ = v; }
    bool Impressao() const { return impressao_; }
    void SetImpressao(bool v) { impressao_ = v; }
    const AnsiString& Log_ID() const { return logId_; }
    void SetLog_ID(const AnsiString& v) { logId_ = v; }
    TStringList* SetLabel() const { return setLabel_; }
    void SetSetLabel(TStringList* v) { setLabel_ = v; }
    // Looked up afresh on every read: MORVANEDIR from the machine-wide
    // environment, else the executable's folder. Writing changes nothing.
    AnsiString InstallDIR() const;
    void SetInstallDIR(const AnsiString&) {}
    int WinTop() const { return winTop_; }
    void SetWinTop(int v) { winTop_ = v; }
    double DtCalendario() const { return dtCalendario_; }
    void SetDtCalendario(double v) { dtCalendario_ = v; }
    const AnsiString& Cod_ID() const { return codId_; }
    void SetCod_ID(const AnsiString& v) { codId_ = v; }
    const AnsiString& Machine_ID() const { return machineId_; }
    void SetMachine_ID(const AnsiString& v) { machineId_ = v; }
    bool Caixa_Empr() const { return caixaEmpr_; }
    void SetCaixa_Empr(bool v) { caixaEmpr_ = v; }
    const AnsiString& RotinaGenerica() const { return rotinaGenerica_; }
    void SetRotinaGenerica(const AnsiString& v) { rotinaGenerica_ = v; }
    const AnsiString& RelatorioGenerica() const { return relatorioGenerica_; }
    void SetRelatorioGenerica(const AnsiString& v) { relatorioGenerica_ = v; }
    int ecfImpressora() const { return ecfImpressora_; }
    void SetecfImpressora(int v) { ecfImpressora_ = v; }
    const AnsiString& Values() const { return values_; }
    void SetValues(const AnsiString& v) { values_ = v; }
    const AnsiString& Icode() const { return icode_; }
    void SetIcode(const AnsiString& v) { icode_ = v; }
    // Read: the integration flag of company 0, queried once per cache reset.
    // Write: the value is ignored; the next read queries again.
    bool Integracao();
    void SetIntegracao(bool);
    int IdProdutoMorvane() const { return idProdutoMorvane_; }
    void SetIdProdutoMorvane(int v) { idProdutoMorvane_ = v; }
    const AnsiString& BplAtiva() const { return bplAtiva_; }
    void SetBplAtiva(const AnsiString& v) { bplAtiva_ = v; }
    TFuncoes* Referencia() { return this; }
    // Loads the Omie credentials of Emp_ID; once loaded they stay.
    bool AtivoOmie();
    const AnsiString& Omie_AppKey() const { return omieAppKey_; }
    const AnsiString& Omie_AppSecret() const { return omieAppSecret_; }

private:
    bool LeIntegracao();

    std::unique_ptr<TStringList> janelasProprio_, handleJanelasProprio_;
    TStringList* janelas_ = nullptr;
    AnsiString janelasFechar_;
    TStringList* handleJanelas_ = nullptr;
    dbx::TDBXTransaction* transact_ = nullptr;
    AnsiString empNome_, usrLogin_, usrNome_;
    int empId_ = 0, usrId_ = 0;
    AnsiString windowsParams_, windowsReturn_, parametrosAbertura_;
    dbx::TSQLConnection* conexao_ = nullptr;
    AnsiString janelaAtiva_, confSystem_;
    bool impressao_ = false;
    AnsiString logId_;
    TStringList* setLabel_ = nullptr;
    int winTop_ = 0;
    double dtCalendario_ = 0;
    AnsiString codId_, machineId_;
    bool caixaEmpr_ = false;
    AnsiString rotinaGenerica_, relatorioGenerica_;
    int ecfImpressora_ = 0;
    AnsiString values_, icode_;
    int idProdutoMorvane_ = 0;
    AnsiString bplAtiva_;
    AnsiString omieAppKey_, omieAppSecret_;
    int CacheIntegracao = -1;  // -1 not read yet, 0 false, 1 true
    bool CacheAtivoOmie = false;
};

}  // namespace funcoes
