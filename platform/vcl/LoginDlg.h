#pragma once
// The database layer's login dialog (LoginPrompt true): the database name,
// the user name filled in, the password empty and masked.
#include <QDialog>

#include "platform/rtl/SysUtils.h"

class QLabel;
class QLineEdit;

namespace vcl {

using rtl::AnsiString;

class TLoginDialog : public QDialog {
    Q_OBJECT

public:
    TLoginDialog(const AnsiString& databaseName, const AnsiString& userName, QWidget* parent = nullptr);
    AnsiString UserName() const;
    AnsiString Password() const;
    QLineEdit* UserNameEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }

private:
    QLabel* database_;
    QLineEdit* user_;
    QLineEdit* password_;
};

// Shows the dialog modally; false when cancelled. On OK the user name and
// password are what was entered.
bool LoginDialog(const AnsiString& databaseName, AnsiString& userName, AnsiString& password);

}  // namespace vcl
