#pragma once

#include "widget_dialogbase.h"

class QLineEdit;
class QPushButton;

// Asks for the name of a group, device or channel. OK ends the frame with ResultAccept and a
// ZkTextResult holding the text (the caller takes it over); Cancel with ResultCancel.
class Widget_Device_Group_Input : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Device_Group_Input(const QString &name, QWidget *parent = nullptr);

    void setInputFocus();
    QLineEdit *lineEdit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private slots:
    void okRequest();

private:
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
