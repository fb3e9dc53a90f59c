#pragma once

#include "widget_dialogbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the current password of a device user. OK hands the typed text over as a
// ZkTextResult (ResultAccept); the caller compares it and reports a mismatch itself.
class CheckCurrentPassword : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 8;
    static constexpr int kBrandMaxLength = 20;

    explicit CheckCurrentPassword(QWidget *parent = nullptr);

    QLineEdit *passwordEdit() const { return m_lineEdit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();

private:
    QLabel *m_label;
    QLineEdit *m_lineEdit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
