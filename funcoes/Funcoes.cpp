// TFuncoes: construction, the host-context properties with behaviour, and
// the small data and environment helpers.
#include "funcoes/Funcoes.h"

#include "platform/rtl/Paths.h"
#include "platform/win/FileNames.h"
#include "platform/win/Registry.h"

namespace funcoes {

namespace {
// Marks credentials that have not been loaded; compared exactly.
const AnsiString kSemChave = "no_key";
}  // namespace

AnsiString LeAmbienteSistema(const AnsiString& nome) {
    win::TRegistry registro;
    if (!registro.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"))
        return AnsiString();
    // The key closes with the registry object, also when the read raises.
    // The variables name folders: their text is never approximated.
    return registro.ReadStringExact(nome);
}

TFuncoes::TFuncoes(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      janelasProprio_(std::make_unique<TStringList>()),
      handleJanelasProprio_(std::make_unique<TStringList>()),
      omieAppKey_(kSemChave),
      omieAppSecret_(kSemChave) {
    Janelas = janelasProprio_.get();
    HandleJanelas = handleJanelasProprio_.get();
}

// The two lists made by the constructor go with the component; Conexao,
// Transact, SetLabel and any list the host assigned stay the host's.
TFuncoes::~TFuncoes() = default;

AnsiString TFuncoes::InstallDIR() const {
    AnsiString valor = LeAmbienteSistema("MORVANEDIR");
    // The executable's folder as the program's text: raises, naming the
    // folder, when Windows-1252 cannot hold its name.
    if (valor.empty()) valor = win::AnsiFolderName(rtl::ExtractFilePath(rtl::ExeFileName()));
    return valor;
}

bool TFuncoes::Integracao() {
    if (CacheIntegracao == -1) CacheIntegracao = LeIntegracao() ? 1 : 0;
    return CacheIntegracao == 1;
}

void TFuncoes::SetIntegracao(bool) { CacheIntegracao = -1; }

bool TFuncoes::LeIntegracao() {
    if (conexao_ == nullptr || !conexao_->Connected()) return false;
    AnsiString falha;
    try {
        dbx::TSQLQuery qry;
        qry.SQLConnection = conexao_;
        qry.SQL.Add("SELECT");
        qry.SQL.Add("      COALESCE(CSIS_FLG_INTEGRACAO,0)");
        qry.SQL.Add("FROM  CONF_SISTEMA");
        qry.SQL.Add("WHERE CSIS_EMPR_ID = 0");
        qry.Open();
        return !qry.Eof() && qry.Fields(0).AsInteger() == 1;
    } catch (const std::exception& e) {
        falha = e.what();
    }
    // The query is gone by now: no statement stays open behind the dialog.
    Mensagem("Erro na leitura da integra\xE7\xE3o dos dados entre empresas.\r[" + falha + "]", 1, false);
    return false;
}

bool TFuncoes::AtivoOmie() {
    if (omieAppKey_ != kSemChave) return CacheAtivoOmie;
    auto temporaria = std::make_unique<TStringList>();
    TStringList* lista = temporaria.get();
    AnsiString erro;
    // Emp_ID is an integer, so the filter carries no outside text.
    SelectLista("COOM_APP_KEY,COOM_SECRET_KEY",
                "CONF_OMIE INNER JOIN CONF_SISTEMA ON (CSIS_ID = COOM_CSIS_ID AND CSIS_EMPR_ID = COOM_CSIS_EMPR_ID)",
                "CSIS_EMPR_ID =" + rtl::IntToStr(Emp_ID), lista, erro, ";");
    AnsiString chave, segredo;
    bool ativo = false;
    if (lista->Count() > 0) {
        PegaCampo((*lista)[0], 1, ';', chave);
        PegaCampo((*lista)[0], 2, ';', segredo);
        ativo = !chave.empty() && !segredo.empty();
    }
    CacheAtivoOmie = ativo;
    if (ativo) {
        omieAppKey_ = chave;
        omieAppSecret_ = segredo;
    }
    return ativo;
}

bool TFuncoes::SelectLista(const AnsiString& campos, const AnsiString& tabela, const AnsiString& filtro,
                           TStringList*& lista, AnsiString& erro, const AnsiString& separador) {
    erro.clear();
    // The statement is put together from the caller's pieces: running them is
    // what this helper is for.
    TStringList linhas;
    linhas.Add("SELECT");
    linhas.Add(campos);
    linhas.Add("FROM");
    linhas.Add(tabela);
    if (!filtro.empty()) {
        linhas.Add("WHERE");
        linhas.Add(filtro);
    }
    try {
        if (lista == nullptr) lista = new TStringList();
        lista->Clear();
        dbx::TSQLQuery qry;
        qry.SQLConnection = conexao_;
        qry.SQL.Assign(linhas);
        qry.Open();
        if (qry.Eof()) return false;
        const int colunas = qry.FieldCount();
        AnsiString linha;
        while (!qry.Eof()) {
            linha.clear();
            for (int i = 0; i < colunas; ++i) {
                linha += qry.Fields(i).AsString();
                linha += separador;
            }
            if (linha != separador) lista->Add(linha);
            qry.Next();
        }
        return true;
    } catch (const std::exception& e) {
        erro = AnsiString(e.what()) + "\r\n" + linhas.Text();
        return false;
    }
}

void TFuncoes::PegaCampo(const AnsiString& linha, int n, char separador, AnsiString& campo) {
    try {
        AnsiString resto = linha;
        resto += separador;
        for (int i = 0; i < n; ++i) {
            const auto p = resto.find(separador);
            if (p == AnsiString::npos) {
                // Nothing left to split: every further pass gives the same.
                campo.clear();
                break;
            }
            campo.assign(resto, 0, p);
            resto.erase(0, p + 1);
        }
    } catch (...) {
        // Field splitting never fails its caller; campo keeps what it holds.
    }
}

}  // namespace funcoes
