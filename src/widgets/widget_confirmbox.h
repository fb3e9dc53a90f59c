#pragma once

#include "widget_dialogbase.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Yes/Cancel question. Yes and Enter end the frame with ResultDone (0), Cancel with ResultCancel.
class Widget_ConfirmBox : public Widget_DialogBase
{
    Q_OBJECT
public:
    Widget_ConfirmBox(const QString &message, QWidget *parent = nullptr, bool showCheckBox = false,
                      const QString &checkBoxText = QString());

    bool isChecked() const;
    QCheckBox *checkBox() const { return m_checkBox; }
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void yesRequest();
    void cancelRequest();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_pMsg;
    QCheckBox *m_checkBox;
    QPushButton *m_yes;
    QPushButton *m_cancel;
};
