#pragma once
// TdmTerminal: the program's one database connection, the terminal list in
// memory and the removal of a terminal.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "data/DiarioRemocoes.h"
#include "platform/datasnap/DBClient.h"
#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Component.h"

namespace win {
class TIniFile;
}

namespace funcoes { class TFuncoes; }

namespace data {

using rtl::AnsiString;

// What the program starts before its window: morvane.ini read once, and
// the attach that the data module's set-up will make, started from it on a
// thread of its own together with the list's statement and its first rows.
// The window hands it to the data module it creates, which adopts it; no
// other connection can take it.
class TConexaoAdiantada {
public:
    TConexaoAdiantada();
    TConexaoAdiantada(TConexaoAdiantada&&) noexcept;
    TConexaoAdiantada& operator=(TConexaoAdiantada&&) noexcept;
    ~TConexaoAdiantada();
    // Reads morvane.ini beside the executable and starts the attach, where
    // ConectaBanco would connect silently (a database named, no login
    // prompt, settings the connection takes); otherwise only the ini.
    static TConexaoAdiantada Inicia();
    // Whether an attach was started.
    bool Iniciada() const { return static_cast<bool>(attach_); }
    // Waits until the thread has done all it does by itself (a seam for
    // tests).
    void Assenta() const { attach_.Settle(); }

private:
    friend class TdmTerminal;
    std::unique_ptr<win::TIniFile> ini_;   // null: nothing was read
    dbx::TAttachAhead attach_;
};

class TdmTerminal : public vcl::TComponent {
public:
    // Builds the components and runs DataModuleCreate, which adopts what
    // `adiantada` started and configures the connection from the ini it
    // read (without one, ConectaBanco reads morvane.ini itself).
    explicit TdmTerminal(vcl::TComponent* owner, TConexaoAdiantada adiantada = {});
    ~TdmTerminal() override;

    // Components (the module's stored layout).
    dbx::TSQLConnection dbTerminal;
    dbx::TSQLQuery qryTerminal;
    datasnap::TDataSetProvider dspTerminal;
    datasnap::TClientDataSet cdsTerminal;
    datasnap::TDataSource dsTerminal;

    // Persistent fields of the query, in statement order.
    dbx::TSQLField* qryTerminalTERM_ID = nullptr;
    dbx::TSQLField* qryTerminalTERM_EMPR_ID = nullptr;
    dbx::TSQLField* qryTerminalTERM_CODIGO = nullptr;
    dbx::TSQLField* qryTerminalTERM_VALIDADOR = nullptr;
    dbx::TSQLField* qryTerminalTERM_HARDWARE = nullptr;
    dbx::TSQLField* qryTerminalTERM_ATIVO = nullptr;
    dbx::TSQLField* qryTerminalTERM_DTA_CADASTRO = nullptr;
    dbx::TSQLField* qryTerminalTERM_USER_ID = nullptr;
    dbx::TSQLField* qryTerminalEMPR_RAZAO_SOCIAL = nullptr;

    // Persistent fields of the list, in the list's order.
    datasnap::TIntegerField cdsTerminalTERM_ATIVO;
    datasnap::TIntegerField cdsTerminalTERM_ID;
    datasnap::TIntegerField cdsTerminalTERM_EMPR_ID;
    datasnap::TStringField cdsTerminalEMPR_RAZAO_SOCIAL;
    datasnap::TStringField cdsTerminalTERM_CODIGO;
    datasnap::TStringField cdsTerminalTERM_VALIDADOR;
    datasnap::TStringField cdsTerminalTERM_HARDWARE;
    datasnap::TSQLTimeStampField cdsTerminalTERM_DTA_CADASTRO;
    datasnap::TIntegerField cdsTerminalTERM_USER_ID;

    // Set by the window before it opens the list; not owned.
    funcoes::TFuncoes* RefFuncoes = nullptr;

    // The terminal-list statement's lines (qryTerminal's SQL), from
    // kComandoTerminais (data/ComandoTerminais.h).
    static const rtl::TStringList& ComandoTerminais();

    void DataModuleCreate();
    // Configures and opens dbTerminal from morvane.ini beside the executable.
    bool ConectaBanco(AnsiString& erro);
    // Configures (does not open) a connection from morvane.ini beside the
    // executable exactly as ConectaBanco configures dbTerminal, for the
    // commands that work without the window. False when the file names no
    // database; `arquivo` is the file read. Raises what the properties raise.
    static bool ConfiguraComoAJanela(dbx::TSQLConnection& conexao, AnsiString& arquivo);
    void cdsTerminalAfterOpen(datasnap::TClientDataSet& dataSet);
    void cdsTerminalBeforeDelete(datasnap::TClientDataSet& dataSet);
    // Deletes company 0's rows of the terminal in TERMINAL_CONF, TERMINAL_Z
    // and TERMINAL as one transaction. Reports a failure itself and returns
    // false; nothing leaves it.
    bool ExcluiTerminal(int termId);

private:
    friend class TConexaoAdiantada;
    // What main started, until ConectaBanco adopts it.
    TConexaoAdiantada adiantada_;
    // The after-open pass's rewrite of one stored value (OpenRewrite).
    bool Decifra(std::size_t linha, std::size_t campo, std::string_view guardado, AnsiString& decifrado);
    // The first value the pass could not decipher, in the list's order.
    struct FalhaDecifra {
        bool houve = false;
        std::pair<std::size_t, std::size_t> onde;   // row, field
        AnsiString mensagem;
    } falhaDecifra_;
    // dbTerminal's settings from morvane.ini (file), as ConectaBanco sets
    // them; raises what the properties raise.
    static void Configura(dbx::TSQLConnection& conexao, const win::TIniFile& ini, const AnsiString& arquivo);
    // The journal's knowledge of the three tables, kept between removals.
    TEsquemasDiario esquemasDiario_;
    // The removal's one failure message; the reason, when there is one that
    // the operator can act on, goes on a second line.
    void FalhaNaExclusao(const AnsiString& motivo);
    static AnsiString MotivoOutraEmpresa(int termId, int emprId);
    // The commit was sent and its answer lost: settles the entry and tells
    // the operator; true when the removal was committed.
    bool DesfechoIncerto(dbx::TSQLConnection& conexao, int termId, const std::string& roteiro, TEntradaDiario& entrada);
};

// The data module of the running window; null before the window creates it.
extern TdmTerminal* dmTerminal;

}  // namespace data
