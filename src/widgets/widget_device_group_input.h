#pragma once

#include "widget_dialogbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for one name (a group, a virtual device). Yes, Enter and Return end the frame with
// ResultAccept and a ZkTextResult holding the text exactly as typed (the caller takes it over
// and decides what a valid name is); Cancel with ResultCancel and no result. The field holds at
// most kMaxItemNameLength characters.
class Widget_Device_Group_Input : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kWidth = 315;
    static constexpr int kHeight = 125;

    explicit Widget_Device_Group_Input(const QString &name, QWidget *parent = nullptr);

    void setInputFocus();
    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *label() const { return m_label; }
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *okButton() const { return m_yes; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void CreateConnection();
    void yes();
    void cancel();
    void textEditedResponse(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QPushButton *m_yes;
    QPushButton *m_cancel;
};
