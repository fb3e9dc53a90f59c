#pragma once

#include "widget_dialogbase.h"

class QLabel;
class QPushButton;

// OK/Cancel question. OK and Enter end the frame with ResultAccept (1), Cancel with ResultCancel.
class Confirm_Widget : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Confirm_Widget(const QString &message, QWidget *parent = nullptr);

    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

public slots:
    void OkResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_pLabel;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
