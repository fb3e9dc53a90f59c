#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the passphrase that seals the device passwords of an exported device list (typed
// twice) or opens them on import (typed once). OK hands the passphrase over as a ZkTextResult
// (ResultAccept) once it is long enough and, on export, both fields agree.
class Widget_FilePassphrase : public Widget_DialogBase
{
    Q_OBJECT
public:
    enum Purpose { Export, Import };
    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 128;

    explicit Widget_FilePassphrase(Purpose purpose, QWidget *parent = nullptr);

    QLineEdit *passphraseEdit() const { return m_passphrase; }
    QLineEdit *repeatEdit() const { return m_repeat; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void okRequest();
    void cancelRequest();

private:
    Purpose m_purpose;
    QLineEdit *m_passphrase;
    QLineEdit *m_repeat;
    QLabel *m_error;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
