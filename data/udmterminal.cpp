#include "data/udmterminal.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "data/ComandoTerminais.h"
#include "data/DiarioRemocoes.h"
#include "data/MotivoDaFalha.h"
#include "funcoes/Funcoes.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Process.h"
#include "platform/win/IniFiles.h"

namespace data {

TdmTerminal* dmTerminal = nullptr;

using datasnap::TClientDataSet;
using dbx::TFieldType;

namespace {

// A flag is set only by the exact text "True"; "true" or "TRUE" count as false.
bool Flag(const win::TIniFile& ini, const char* key, const char* def) {
    return ini.ReadString("DBParam", key, def) == "True";
}

AnsiString Text(const win::TIniFile& ini, const char* key, const char* def) {
    return rtl::Trim(ini.ReadString("DBParam", key, def));
}

}  // namespace

TConexaoAdiantada::TConexaoAdiantada() = default;
TConexaoAdiantada::TConexaoAdiantada(TConexaoAdiantada&&) noexcept = default;
TConexaoAdiantada& TConexaoAdiantada::operator=(TConexaoAdiantada&&) noexcept = default;
TConexaoAdiantada::~TConexaoAdiantada() = default;

TdmTerminal::TdmTerminal(vcl::TComponent* owner, TConexaoAdiantada adiantada)
    : vcl::TComponent(owner),
      cdsTerminalTERM_ATIVO(cdsTerminal, "TERM_ATIVO"),
      cdsTerminalTERM_ID(cdsTerminal, "TERM_ID"),
      cdsTerminalTERM_EMPR_ID(cdsTerminal, "TERM_EMPR_ID"),
      cdsTerminalEMPR_RAZAO_SOCIAL(cdsTerminal, "EMPR_RAZAO_SOCIAL", 50),
      cdsTerminalTERM_CODIGO(cdsTerminal, "TERM_CODIGO", 126),
      cdsTerminalTERM_VALIDADOR(cdsTerminal, "TERM_VALIDADOR", 126),
      cdsTerminalTERM_HARDWARE(cdsTerminal, "TERM_HARDWARE", 126),
      cdsTerminalTERM_DTA_CADASTRO(cdsTerminal, "TERM_DTA_CADASTRO"),
      cdsTerminalTERM_USER_ID(cdsTerminal, "TERM_USER_ID"),
      adiantada_(std::move(adiantada)) {
    SetName("dmTerminal");

    qryTerminal.SQLConnection = &dbTerminal;
    qryTerminal.SQL = ComandoTerminais();
    qryTerminalTERM_ID = qryTerminal.AddField("TERM_ID", TFieldType::ftInteger);
    qryTerminalTERM_EMPR_ID = qryTerminal.AddField("TERM_EMPR_ID", TFieldType::ftInteger);
    qryTerminalTERM_CODIGO = qryTerminal.AddField("TERM_CODIGO", TFieldType::ftString, 126);
    qryTerminalTERM_VALIDADOR = qryTerminal.AddField("TERM_VALIDADOR", TFieldType::ftString, 126);
    qryTerminalTERM_HARDWARE = qryTerminal.AddField("TERM_HARDWARE", TFieldType::ftString, 126);
    qryTerminalTERM_ATIVO = qryTerminal.AddField("TERM_ATIVO", TFieldType::ftInteger);
    qryTerminalTERM_DTA_CADASTRO = qryTerminal.AddField("TERM_DTA_CADASTRO", TFieldType::ftTimeStamp);
    qryTerminalTERM_USER_ID = qryTerminal.AddField("TERM_USER_ID", TFieldType::ftInteger);
    qryTerminalEMPR_RAZAO_SOCIAL = qryTerminal.AddField("EMPR_RAZAO_SOCIAL", TFieldType::ftString, 50, 0);

    dspTerminal.DataSet = &qryTerminal;
    cdsTerminal.Provider = &dspTerminal;
    dsTerminal.SetDataSet(&cdsTerminal);

    using namespace dbx;
    cdsTerminalTERM_ATIVO.DisplayLabel = "Status";
    cdsTerminalTERM_ATIVO.ProviderFlags = pfInUpdate;
    cdsTerminalTERM_ID.DisplayLabel = "Cod. Term.";
    cdsTerminalTERM_ID.ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
    cdsTerminalTERM_EMPR_ID.DisplayLabel = "Cod. Empr.";
    cdsTerminalTERM_EMPR_ID.Visible = false;
    cdsTerminalTERM_EMPR_ID.ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
    cdsTerminalEMPR_RAZAO_SOCIAL.DisplayLabel = "Empresa";
    cdsTerminalEMPR_RAZAO_SOCIAL.Visible = false;
    cdsTerminalEMPR_RAZAO_SOCIAL.ProviderFlags = 0;
    cdsTerminalTERM_CODIGO.DisplayLabel = "Codigo";
    cdsTerminalTERM_CODIGO.DisplayWidth = 40;
    cdsTerminalTERM_CODIGO.ProviderFlags = pfInUpdate;
    cdsTerminalTERM_VALIDADOR.DisplayLabel = "Validador";
    cdsTerminalTERM_VALIDADOR.DisplayWidth = 40;
    cdsTerminalTERM_VALIDADOR.ProviderFlags = pfInUpdate;
    cdsTerminalTERM_HARDWARE.DisplayLabel = "Hard Code";
    cdsTerminalTERM_HARDWARE.DisplayWidth = 40;
    cdsTerminalTERM_HARDWARE.ProviderFlags = pfInUpdate;
    cdsTerminalTERM_DTA_CADASTRO.Visible = false;
    cdsTerminalTERM_DTA_CADASTRO.ProviderFlags = pfInUpdate;
    cdsTerminalTERM_USER_ID.Visible = false;
    cdsTerminalTERM_USER_ID.ProviderFlags = pfInUpdate;

    // The after-open pass is made by the open itself, on the rows as they
    // come in (OpenRewrite); AfterOpen reports what it could not decipher.
    cdsTerminal.BeforeOpen = [this](TClientDataSet&) { falhaDecifra_ = {}; };
    cdsTerminal.OpenRewrite = {{&cdsTerminalTERM_CODIGO, &cdsTerminalTERM_VALIDADOR, &cdsTerminalTERM_HARDWARE},
                               [this](std::size_t linha, std::size_t campo, std::string_view guardado,
                                      AnsiString& decifrado) { return Decifra(linha, campo, guardado, decifrado); }};
    cdsTerminal.AfterOpen = [this](TClientDataSet& ds) { cdsTerminalAfterOpen(ds); };
    cdsTerminal.BeforeDelete = [this](TClientDataSet& ds) { cdsTerminalBeforeDelete(ds); };

    DataModuleCreate();
}

TdmTerminal::~TdmTerminal() {
    // The grid and the utility component may still point here while the
    // window is torn down; cut the list off before the connection goes.
    cdsTerminal.BeforeOpen = nullptr;
    cdsTerminal.OpenRewrite = {};
    cdsTerminal.AfterOpen = nullptr;
    cdsTerminal.BeforeDelete = nullptr;
}

const rtl::TStringList& TdmTerminal::ComandoTerminais() {
    static const rtl::TStringList linhas = [] {
        rtl::TStringList l;
        for (const char* linha : kComandoTerminais) l.Add(linha);
        return l;
    }();
    return linhas;
}

void TdmTerminal::DataModuleCreate() {
    AnsiString erro;
    // Removals whose outcome a crash or a lost answer left open are settled
    // on the first connection.
    if (ConectaBanco(erro)) AcertaDiario(dbTerminal, dbTerminal.Params.Values("Database"), esquemasDiario_);
}

namespace {
AnsiString ArquivoIni() { return rtl::ExtractFilePath(rtl::ExeFileName()) + "morvane.ini"; }
}  // namespace

void TdmTerminal::Configura(dbx::TSQLConnection& conexao, const win::TIniFile& ini, const AnsiString& arquivo) {
    rtl::TStringList params;
    ini.ReadSectionValues("DBConfig", params);
    conexao.Params = params;

    conexao.SetConnectionName(Text(ini, "ConnectionName", "Morvane"));
    conexao.DriverName = Text(ini, "DriverName", "InterBase (Core Lab)");
    conexao.GetDriverFunc = Text(ini, "GetDriverFunc", "getSQLDriverInterBase");
    conexao.KeepConnection = Flag(ini, "KeepConnection", "True");
    conexao.LibraryName = Text(ini, "LibraryName", "dbexpida40.dll");
    conexao.LoadParamsOnConnect = Flag(ini, "LoadParamsOnConnect", "False");
    conexao.LoginPrompt = Flag(ini, "LoginPrompt", "False");
    conexao.VendorLib = Text(ini, "VendorLib", "fbclient.dll");
    conexao.VendorLibSource = arquivo;
}

bool TdmTerminal::ConectaBanco(AnsiString& erro) {
    erro.clear();
    // The ini main read, with the attach it started; else the file now.
    TConexaoAdiantada adiantada = std::move(adiantada_);
    std::unique_ptr<win::TIniFile> lido = std::move(adiantada.ini_);
    // The password is in memory from here on: no core file may hold it.
    rtl::KeepMemoryOutOfCoreFiles();
    if (!lido) lido = std::make_unique<win::TIniFile>(ArquivoIni());
    const win::TIniFile& ini = *lido;

    if (ini.ReadString("DBConfig", "DataBase", "").empty()) return false;

    try {
        Configura(dbTerminal, ini, ini.FileName());
        // Adopted before the settings' own connect below can be the one
        // that takes it over.
        if (adiantada.attach_) dbTerminal.Adopt(std::move(adiantada.attach_));
        dbTerminal.SetConnected(Flag(ini, "Connected", "True"));
    } catch (const std::exception& e) {
        erro = e.what();
        return false;
    }

    try {
        if (!dbTerminal.Connected()) dbTerminal.Open();
    } catch (const std::exception& e) {
        erro = e.what();
        return false;
    }
    return dbTerminal.Connected();
}

TConexaoAdiantada TConexaoAdiantada::Inicia() {
    TConexaoAdiantada a;
    rtl::KeepMemoryOutOfCoreFiles();
    a.ini_ = std::make_unique<win::TIniFile>(ArquivoIni());
    const win::TIniFile& ini = *a.ini_;
    if (ini.ReadString("DBConfig", "DataBase", "").empty()) return a;
    try {
        dbx::TSQLConnection conexao;
        TdmTerminal::Configura(conexao, ini, ini.FileName());
        // The list's statement too: its rows come in while the window is built.
        a.attach_ = conexao.AttachAhead(dbx::TSQLQuery::TextOf(TdmTerminal::ComandoTerminais()));
    } catch (const std::exception&) {
        // ConectaBanco meets the same settings and handles them.
    }
    return a;
}

bool TdmTerminal::ConfiguraComoAJanela(dbx::TSQLConnection& conexao, AnsiString& arquivo) {
    arquivo = ArquivoIni();
    const win::TIniFile ini(arquivo);
    rtl::KeepMemoryOutOfCoreFiles();
    if (ini.ReadString("DBConfig", "DataBase", "").empty()) return false;
    Configura(conexao, ini, arquivo);
    return true;
}

bool TdmTerminal::Decifra(std::size_t linha, std::size_t campo, std::string_view guardado, AnsiString& decifrado) {
    // A value that cannot be deciphered keeps its stored text; every other
    // value is still deciphered, and the first failure (in the list's order)
    // is reported once after the pass, so one bad row neither hides the rest
    // nor stays in edit. The stored text is read in place and deciphered
    // into the pass's buffer for that field: nothing is allocated per row.
    try {
        RefFuncoes->Decifra(rtl::TrimView(guardado), decifrado);
        return true;
    } catch (const rtl::Exception& e) {
        if (!falhaDecifra_.houve || std::pair(linha, campo) < falhaDecifra_.onde) {
            falhaDecifra_ = {true, {linha, campo}, e.Message};
        }
        return false;
    }
}

void TdmTerminal::cdsTerminalAfterOpen(TClientDataSet&) {
    // Every row has been edited and posted as a walk from the first row
    // would do it, by the open itself as the rows came in (OpenRewrite): the
    // list stands on the last row, and what is left is the first failure.
    if (falhaDecifra_.houve) throw rtl::EConvertError(std::exchange(falhaDecifra_, {}).mensagem);
}

void TdmTerminal::cdsTerminalBeforeDelete(TClientDataSet& ds) {
    // The database rows are chosen by the key the row was fetched with; a
    // number typed into the grid never selects them, and a row that was
    // only added in the grid has nothing in the database to delete.
    if (cdsTerminalTERM_ID.OldIsNull() || cdsTerminalTERM_EMPR_ID.OldIsNull()) return;
    const int termId = cdsTerminalTERM_ID.OldAsInteger();
    const int emprId = cdsTerminalTERM_EMPR_ID.OldAsInteger();
    if (emprId != 0) {
        // This tool deletes company 0's terminals only. The statements would
        // reach company 0's terminal of the same number (or nothing, while
        // the row vanished), so none runs and the row stays where it is.
        FalhaNaExclusao(MotivoOutraEmpresa(termId, emprId));
        rtl::Abort();
    }
    // A failed removal keeps the row: it is still in the database.
    if (!ExcluiTerminal(termId)) rtl::Abort();
}

AnsiString TdmTerminal::MotivoOutraEmpresa(int termId, int emprId) {
    // The company columns are hidden in the grid: say why in so many words.
    return "O terminal " + rtl::IntToStr(termId) + " pertence \xE0 empresa " + rtl::IntToStr(emprId) +
           "; aqui s\xF3 s\xE3o exclu\xED" "dos os terminais da empresa 0.";
}

void TdmTerminal::FalhaNaExclusao(const AnsiString& motivo) {
    AnsiString texto = "Erro ao excluir dados da tabela terminal conf.";
    if (!motivo.empty()) texto += "\r\n" + motivo;
    if (RefFuncoes) RefFuncoes->Mensagem(texto, 0, false);
}

bool TdmTerminal::ExcluiTerminal(int termId) {
    const AnsiString n = rtl::IntToStr(termId);
    const rtl::TStringList comandos[] = {
        {"DELETE FROM TERMINAL_CONF", "WHERE TRCF_TERM_ID = " + n, "AND TRCF_TERM_EMPR_ID = 0"},
        {"DELETE FROM TERMINAL_Z", "WHERE TERZ_TERM_ID = " + n, "AND TERZ_TERM_EMPR_ID = 0"},
        {"DELETE FROM TERMINAL", "WHERE TERM_ID = " + n, "AND TERM_EMPR_ID = 0"},
    };

    // Through the utility component: the host picks the connection its modules write on (here dbTerminal).
    dbx::TSQLConnection* conexao = RefFuncoes ? RefFuncoes->Conexao() : nullptr;
    dbx::TDBXTransaction* transacao = nullptr;
    std::unique_ptr<TEntradaDiario> entrada;
    std::string roteiro;
    AnsiString motivo;
    std::exception_ptr erro;
    try {
        if (!conexao) throw rtl::EDatabaseError("No connection");
        // All three or none: a terminal must never be left without its
        // configuration, nor its configuration without the terminal. A
        // snapshot, so that the journal holds exactly what the deletes take.
        transacao = conexao->BeginTransaction(dbx::TDBXIsolation::SnapShot);
        // Nothing leaves the database unless the journal can put it back.
        const TCabecalhoDiario cabecalho{conexao->Params.Values("Database"), conexao->Params.Values("User_Name"),
                                         termId, std::time(nullptr)};
        roteiro = RoteiroDeRestauracao(*conexao, cabecalho, esquemasDiario_);
        auto qry = std::make_unique<dbx::TSQLQuery>();
        qry->SQLConnection = conexao;
        int doTerminal = 0;   // rows the last statement, DELETE FROM TERMINAL, reached
        for (const auto& comando : comandos) {
            qry->SQL = comando;
            doTerminal = qry->ExecSQL();
            qry->SQL.Clear();
        }
        if (doTerminal == 0) {
            // Removed meanwhile elsewhere: nothing to undo, so no entry and
            // nothing committed; the row leaves the list all the same.
            conexao->RollbackFreeAndNil(transacao);
            return true;
        }
        entrada = GravaEntrada(PastaDoDiario(), NomeDaEntrada(termId, cabecalho.quando), roteiro);
        try {
            conexao->CommitFreeAndNil(transacao);
        } catch (const dbx::EDBXError& e) {
            // The server refused the commit: it did not happen (below).
            // Otherwise the commit was sent and its answer is lost.
            if (!e.IsConnectionLost()) throw;
            return DesfechoIncerto(*conexao, termId, roteiro, *entrada);
        }
        entrada->Confirma();
        return true;
    } catch (const EDiario& e) {
        motivo = e.Message;
    } catch (const std::exception&) {
        erro = std::current_exception();
    } catch (...) {
    }
    if (transacao) {
        try {
            conexao->RollbackFreeAndNil(transacao);
        } catch (...) {
            // A lost connection already ended the transaction on the server.
        }
    }
    if (erro) {
        try {
            std::rethrow_exception(erro);
        } catch (const std::exception& e) {
            // After the rollback: whether the terminal is gone is read anew
            // (asked only of a conflict, which came through the connection).
            motivo = MotivoDaFalha(e, conexao ? conexao->Params.Values("Password") : std::string(), [&] {
                dbx::TSQLQuery q;
                q.SQLConnection = conexao;
                q.SQL = {"SELECT COUNT(*) FROM TERMINAL", "WHERE TERM_ID = " + n, "AND TERM_EMPR_ID = 0"};
                q.Open();
                return q.Fields(0).AsInteger() == 0;
            });
        }
    }
    // The journal holds only removals that happened.
    if (entrada) entrada->Apaga();
    FalhaNaExclusao(motivo);
    return false;
}

}  // namespace data

namespace data {

bool TdmTerminal::DesfechoIncerto(dbx::TSQLConnection& conexao, int termId, const std::string& roteiro,
                                  TEntradaDiario& entrada) {
    // The entry stays whatever happens now: on a connection made again,
    // once the removal's transaction has ended, the rows say whether it was
    // committed.
    const AnsiString n = rtl::IntToStr(termId);
    switch (ConfereRemocao(conexao, termId, roteiro, esquemasDiario_)) {
    case TDesfecho::Feita:
        entrada.Confirma();
        if (RefFuncoes)
            RefFuncoes->Mensagem("O terminal " + n + " foi exclu\xED" "do, mas a resposta do servidor se perdeu.\r\n"
                                 "O banco confirma a exclus\xE3o; o di\xE1rio guarda o que foi apagado em " +
                                     entrada.Caminho() + ".",
                                 0, false);
        return true;
    case TDesfecho::NaoNecessaria:
        entrada.NaoNecessaria();
        FalhaNaExclusao("A conex\xE3o caiu na confirma\xE7\xE3o e o banco n\xE3o a recebeu: o terminal " + n +
                        " continua l\xE1 e nada foi apagado.");
        return false;
    case TDesfecho::Desconhecida:
        break;
    }
    FalhaNaExclusao("A conex\xE3o caiu na confirma\xE7\xE3o e n\xE3o se sabe se o banco a recebeu; a entrada " +
                    entrada.Caminho() + " fica guardada e \xE9 conferida na pr\xF3xima abertura.");
    return false;
}

}  // namespace data
