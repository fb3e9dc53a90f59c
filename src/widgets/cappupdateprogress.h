#pragma once

#include "widget_dialogbase.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Progress of the client update's installer download; Cancel ends the frame, which tells the
// update client to stop.
class CAppUpdateProgress : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit CAppUpdateProgress(QWidget *parent = nullptr);

    void setProgress(int percent);
    int progress() const;

public slots:
    void OnClickCancel();

private:
    QLabel *m_label;
    QProgressBar *m_progressBar;
    QPushButton *m_pushButton;
};
