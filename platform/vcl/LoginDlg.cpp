#include "platform/vcl/LoginDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/vcl/QtText.h"

namespace vcl {

TLoginDialog::TLoginDialog(const AnsiString& databaseName, const AnsiString& userName, QWidget* parent)
    : QDialog(parent),
      database_(new QLabel(ToQ(databaseName))),
      user_(new QLineEdit(ToQ(userName))),
      password_(new QLineEdit) {
    setWindowTitle(QStringLiteral("Database Login"));
    setModal(true);
    password_->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Database:"), database_);
    form->addRow(QStringLiteral("User Name:"), user_);
    form->addRow(QStringLiteral("Password:"), password_);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The user name is given; the password is what is asked for.
    if (!userName.empty()) password_->setFocus();
}

AnsiString TLoginDialog::UserName() const { return FromQ(user_->text()); }
AnsiString TLoginDialog::Password() const { return FromQ(password_->text()); }

bool LoginDialog(const AnsiString& databaseName, AnsiString& userName, AnsiString& password) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    TLoginDialog dlg(databaseName, userName, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
    userName = dlg.UserName();
    password = dlg.Password();
    return true;
}

}  // namespace vcl
