#pragma once
// The real terminal window in-process (offscreen): created as the program's
// entry creates it, its dialogs answered by a respondedor, closed and freed
// after each test. Where the program finds its morvane.ini and database is
// the derived fixture's; JanelaNoBanco gives it a throwaway embedded one.
#include <gtest/gtest.h>

#include <QTest>

#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "platform/vcl/Forms.h"
#include "tests/data/Ambiente.h"
#include "tests/forms/Respondedor.h"

namespace testsupport {

class JanelaFixture : public ::testing::Test {
protected:
    void TearDown() override { Fecha(); }

    // Creates and shows the window as the entry does; the respondedor
    // answers whatever error box the creation shows.
    void Abre() {
        errosAntes = vcl::Application.ErrorBoxCount();
        vcl::Application.CreateForm(forms::fTerminal);
        ASSERT_NE(forms::fTerminal, nullptr);
        forms::fTerminal->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(forms::fTerminal));
    }
    // Closes the window and frees it with its data module (and so the
    // connection: another process may open the file from then on).
    void Fecha() {
        vcl::Application.FreeForms();
        EXPECT_EQ(forms::fTerminal, nullptr);
        EXPECT_EQ(data::dmTerminal, nullptr);
    }
    int ErrosMostrados() const { return vcl::Application.ErrorBoxCount() - errosAntes; }
    datasnap::TClientDataSet& Lista() { return data::dmTerminal->cdsTerminal; }
    // Puts the list on the terminal's row.
    void Vai(int id, int empresa) {
        auto& ds = Lista();
        auto* dm = data::dmTerminal;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (dm->cdsTerminalTERM_ID.AsInteger() == id && dm->cdsTerminalTERM_EMPR_ID.AsInteger() == empresa) return;
        FAIL() << "no row " << id << "/" << empresa;
    }
    // Yes to the remove button's question and OK to the box that follows:
    // `vistos` dialogs seen in all, the last of them with the removal's
    // failure message on its first line (and the reason on its second, when
    // given), none beyond the plan. Call it inside ASSERT_NO_FATAL_FAILURE.
    void RemocaoQueFalha(size_t vistos, const QString& erro, const QString& motivo = {}) {
        resp.Plan("Yes");
        resp.Plan("OK");
        forms::fTerminal->btnExcluir->Click();
        ASSERT_EQ(resp.Vistos().size(), vistos);
        const QStringList linhas = resp.Vistos()[vistos - 1].texto.split('\n');
        EXPECT_EQ(linhas[0], erro);
        if (!motivo.isEmpty()) {
            ASSERT_EQ(linhas.size(), 2);
            EXPECT_EQ(linhas[1], motivo);
        }
        EXPECT_EQ(resp.Extras(), 0);
    }

    respondedor::Respondedor resp;
    int errosAntes = 0;
};

// The window over a throwaway embedded database beside the program.
class JanelaNoBanco : public JanelaFixture {
protected:
    ambiente::Ambiente amb;
};

}  // namespace testsupport
