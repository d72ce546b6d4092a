// The component's dialogs: the task dialog where the platform has themes,
// the classic message box elsewhere, and the module version for the title.
#include <QApplication>

#include "funcoes/Funcoes.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/TaskDialog.h"
#include "platform/vcl/Themes.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileNames.h"
#include "platform/win/VersionInfo.h"

namespace funcoes {

int TFuncoes::Mensagem(const AnsiString& texto, int tipo, bool simNao) {
    // The task dialog needs Windows 6 or later with themes in effect; without
    // them it would be refused, so the classic box is used instead.
    if (vcl::Win32MajorVersion() < 6 || !vcl::ThemesEnabled()) return MensagemWindows(texto, tipo, simNao);

    vcl::TTaskDialog dialogo;
    // Looked up for every dialog, so a change of BplAtiva shows in the next
    // one. BplAtiva is the program's text; the executable's name is the file
    // system's, read by that name when Windows-1252 cannot hold it.
    AnsiString exe;
    const AnsiString versao = rtl::FileExists(win::FileNameFromAnsi(BplAtiva)) ? VersaoArquivo(BplAtiva)
                              : win::AnsiFromFileName(rtl::ExeFileName(), exe)  ? VersaoArquivo(exe)
                                                                                : win::FileVersionText(rtl::ExeFileName());
    dialogo.Caption = win::AnsiToUtf16("Morvane Sistemas Comerciais [" + versao + "]");
    dialogo.CustomMainIcon = QApplication::windowIcon();
    dialogo.Text = win::AnsiToUtf16(texto);
    if (simNao) {
        dialogo.CommonButtons = vcl::tcbYes | vcl::tcbNo;
        dialogo.DefaultButton = vcl::tcbYes;
    } else {
        dialogo.CommonButtons = vcl::tcbOk;
        dialogo.DefaultButton = vcl::tcbOk;
    }
    // The footer text is one space: the strip shows only the kind's icon.
    switch (tipo) {
        case 0:
            dialogo.FooterIcon = vcl::tdiInformation;
            dialogo.FooterText = u" ";
            break;
        case 1:
            dialogo.FooterIcon = vcl::tdiWarning;
            dialogo.FooterText = u" ";
            break;
        case 2:
            dialogo.FooterIcon = vcl::tdiError;
            dialogo.FooterText = u" ";
            break;
        default: break;
    }
    dialogo.Flags = vcl::tfUseHiconMain | vcl::tfAllowDialogCancellation;
    if (!dialogo.Execute()) return 0;
    return dialogo.ModalResult;
}

int TFuncoes::MensagemWindows(const AnsiString& texto, int tipo, bool simNao) {
    // Tag holds the version as decimal digits: c1.c2.c3.c4c5c6, missing
    // characters giving empty pieces, characters past the sixth dropped.
    const AnsiString digitos = rtl::IntToStr(Tag());
    auto parte = [&digitos](std::size_t de, std::size_t n) {
        return de < digitos.size() ? digitos.substr(de, n) : AnsiString();
    };
    const AnsiString versao = parte(0, 1) + "." + parte(1, 1) + "." + parte(2, 1) + "." + parte(3, 3);
    const AnsiString titulo = "Morvane Automa\xE7\xE3o [" + versao + "]";

    unsigned estilo;
    switch (tipo) {
        case 0:
        case 1: estilo = vcl::MB_TOPMOST | vcl::MB_ICONWARNING; break;
        case 2: estilo = vcl::MB_TOPMOST | vcl::MB_ICONERROR; break;
        default: return 0;
    }
    if (simNao) estilo |= vcl::MB_YESNO;
    // The owner is the application's own window, which has no widget here.
    return vcl::MessageBoxW(nullptr, win::AnsiToUtf16(texto), win::AnsiToUtf16(titulo), estilo);
}

// The path is Windows-1252 text, as GetFileVersionInfoSizeA takes it.
AnsiString TFuncoes::VersaoArquivo(const AnsiString& arquivo) {
    return win::FileVersionText(win::FileNameFromAnsi(arquivo));
}

}  // namespace funcoes
