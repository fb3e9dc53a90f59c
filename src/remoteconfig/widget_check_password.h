#pragma once
// Asks for the device's login password again before a command that cannot be undone (reboot,
// disk format). Ends with 1 only when the typed text matches.
#include "widgets/widget_dialogbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Widget_Check_Password : public Widget_DialogBase
{
    Q_OBJECT
public:
    // Device passwords run up to 20 characters; the field takes all of them.
    static constexpr int kMaxPasswordLength = 20;

    Widget_Check_Password(const QString &expected, QWidget *parent = nullptr);
    ~Widget_Check_Password() override;

    void focusPassword();

    QLineEdit *passwordField() const { return m_password; }
    QLabel *promptLabel() const { return m_prompt; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The protected-command gate of the pages: the password check when the device has a stored
    // password, otherwise a plain confirmation with the given question, so the command never
    // goes out unconfirmed. The content widget is made here; confirmCommand runs it modally and
    // is true only on a match or a "yes".
    static Widget_DialogBase *makeCommandGate(const QString &storedPassword, const QString &question,
                                              QWidget *parent);
    static bool confirmCommand(const QString &storedPassword, const QString &question, QWidget *page,
                               const QString &title = QString());

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void loginResponse();
    void cancelResponse();

private:
    QString m_expected;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_prompt = nullptr;
};
