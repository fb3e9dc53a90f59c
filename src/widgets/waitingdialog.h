#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QToolButton;

// Translucent animated box over a long-running device query. Deletes itself when closed.
class WaitingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WaitingDialog(QWidget *parent = nullptr, bool hideCloseButton = false);
    ~WaitingDialog() override;

    void startMovie();
    // Stops the animation once; further calls do nothing.
    void stopMovie();
    bool isMovieStopped() const { return m_stopped; }
    QToolButton *closeButton() const { return m_closeBtn; }
    QMovie *movie() const { return m_movie; }

signals:
    void canselProcessReq();

public slots:
    void on_closeBtn_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_closeBtn;
    QLabel *m_image;
    QLabel *m_label;
    QMovie *m_movie = nullptr;
    bool m_stopped = true;
};
