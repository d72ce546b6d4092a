#pragma once
// TFuncoes: the suite's shared non-visual utility component: dialogs, the
// text cipher, and the host context and small data helpers its programs share.
#include <QObject>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Component.h"

namespace funcoes {

using rtl::AnsiString;
using rtl::TStringList;

// Reads a machine-wide environment variable from the registry (HKEY_LOCAL_MACHINE
// ...\Session Manager\Environment); "" when the key or value is missing.
AnsiString LeAmbienteSistema(const AnsiString& nome);

class TFuncoes : public vcl::TComponent {
    Q_OBJECT
    // The published properties are declared in FuncoesPropriedades.h (below),
    // in declaration order.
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
    AnsiString CriptoTexto(const AnsiString& modo, const AnsiString& texto);

    // --- data helpers (Funcoes.cpp) ---
    bool SelectLista(const AnsiString& campos, const AnsiString& tabela, const AnsiString& filtro,
                     TStringList*& lista, AnsiString& erro, const AnsiString& separador);
    void PegaCampo(const AnsiString& linha, int n, char separador, AnsiString& campo);

    // --- properties used across the program ---
    dbx::TSQLConnection* Conexao() const { return conexao_; }
    void SetConexao(dbx::TSQLConnection* c) { conexao_ = c; }
    const AnsiString& BplAtiva() const { return bplAtiva_; }
    void SetBplAtiva(const AnsiString& v) { bplAtiva_ = v; }

    // The rest of the published properties: owned by FuncoesPropriedades.
#include "funcoes/FuncoesPropriedades.inc"

private:
    dbx::TSQLConnection* conexao_ = nullptr;
    AnsiString bplAtiva_;
};

}  // namespace funcoes
