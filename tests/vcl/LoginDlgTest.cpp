// The database layer's login dialog, installed by the application object,
// reached through a real connection with LoginPrompt on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "platform/dbx/SqlExpr.h"
#include "platform/vcl/LoginDlg.h"
#include "tests/vcl/DialogDriver.h"

namespace {

using dialogdriver::Click;
using dialogdriver::Seen;
using dialogdriver::WhenModal;

struct LoginSeen {
    QString database, user, password;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QStringList labels;
};

void Read(QWidget* w, LoginSeen& out) {
    auto* dlg = qobject_cast<vcl::TLoginDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    for (QLabel* l : dlg->findChildren<QLabel*>()) out.labels << l->text();
    out.user = dlg->UserNameEdit()->text();
    out.password = dlg->PasswordEdit()->text();
    out.echo = dlg->PasswordEdit()->echoMode();
}

TEST(LoginDialog, CancelarFazAConexaoFalharSemTentar) {
    dbx::TSQLConnection conn;
    conn.SetConnectionName("Terminais");
    conn.Params.Add("Database=/nonexistent/folder/base.fdb");
    conn.Params.Add("User_Name=SYSDBA");
    conn.LoginPrompt = true;
    Seen seen;
    LoginSeen login;
    WhenModal(seen, [&](QWidget* w) {
        Read(w, login);
        Click(w, QStringLiteral("Cancel"));
    });
    try {
        conn.Open();
        ADD_FAILURE() << "connected after cancel";
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Login cancelled");
    }
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("Database Login"));
    EXPECT_TRUE(login.labels.contains(QStringLiteral("Database:")));
    EXPECT_TRUE(login.labels.contains(QStringLiteral("User Name:")));
    EXPECT_TRUE(login.labels.contains(QStringLiteral("Password:")));
    EXPECT_TRUE(login.labels.contains(QStringLiteral("Terminais")));
    EXPECT_EQ(login.user, QStringLiteral("SYSDBA"));
    EXPECT_TRUE(login.password.isEmpty());
    EXPECT_EQ(login.echo, QLineEdit::Password);
    EXPECT_FALSE(conn.Connected());
}

TEST(LoginDialog, OkDevolveOQueFoiDigitado) {
    rtl::AnsiString user = "SYSDBA", password = "stale";
    Seen seen;
    WhenModal(seen, [](QWidget* w) {
        auto* dlg = qobject_cast<vcl::TLoginDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->UserNameEdit()->setText(QStringLiteral("OPERADOR"));
        QTest::keyClicks(dlg->PasswordEdit(), QStringLiteral("s"));
        dlg->PasswordEdit()->insert(QStringLiteral("\u00e9gredo"));
        Click(w, QStringLiteral("OK"));
    });
    EXPECT_TRUE(vcl::LoginDialog("Terminais", user, password));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(user, "OPERADOR");
    EXPECT_EQ(password, "s\xE9gredo");
}

}  // namespace
