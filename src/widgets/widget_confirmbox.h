#pragma once

#include "widget_dialogbase.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

// Yes/Cancel question. Yes and Enter end the frame with ResultDone (0), Cancel with ResultCancel.
// The box is 330 x 120, taller (or wider) where its message or buttons need the room.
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
    QLabel *messageLabel() const { return m_pMsg; }
    // A message that changed while the box is open; the box fits it as it fits the first.
    void setMessage(const QString &message);
    // A question with two answers besides Cancel, each button saying what it does: the Yes
    // button reads yesText (ResultDone), a second button otherText (ResultAccept).
    void setAnswers(const QString &yesText, const QString &otherText);
    QPushButton *otherButton() const { return m_other; }
    // A notice that only informs: one OK button (yesButton(), ResultDone), no Cancel.
    void setInformOnly();

public slots:
    void yesRequest();
    void otherRequest();
    void cancelRequest();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The usual size, grown where the message or the buttons need more room.
    void fitContent();

    QLabel *m_pMsg;
    QCheckBox *m_checkBox;
    QPushButton *m_yes;
    QPushButton *m_other;
    QPushButton *m_cancel;
    QHBoxLayout *m_buttonRow;
};
