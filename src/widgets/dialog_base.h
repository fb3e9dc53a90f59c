#pragma once

#include "widget_dialogbase.h"

#include <QDialog>

class Dialog_TitleBar;
class QVBoxLayout;

// Number of counted Dialog_Base objects alive; alarm pop-ups stay away while it is non-zero.
extern int g_dialogCount;

// The frameless modal frame around one content widget: title bar, dragging, a fixed size taken
// from the content, and one way of ending (the content's doneRequest or the close button).
class Dialog_Base : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFileDialogWidth = 590;
    static constexpr int kFileDialogHeight = 365;

    Dialog_Base(QWidget *content, const QString &title, QWidget *parent = nullptr, bool counted = true);
    ~Dialog_Base() override;

    // Frameless tool window, optionally on top. X11 gets no window-manager bypass: unmanaged
    // windows cannot take keyboard focus reliably there (password fields of login and lock).
    static Qt::WindowFlags frameFlags(bool stayOnTop);

    QObject *resultObject() const { return m_resultObject; }
    QWidget *contentWidget() const { return m_content; }
    Dialog_TitleBar *titleBar() const { return m_titleBar; }
    bool isCounted() const { return m_bCounted; }

    // The content's size changed while the frame is open: the frame takes it again.
    void fitToContent();

    // Changes the window flags only; call before exec() or show().
    void setStayOnTop(bool on);
    void setCloseButtonVisible(bool visible);

    // While set, window-close requests, Escape and reject() leave the frame open.
    bool m_bBlockClose = false;

signals:
    // Sent before the frame ends, while it is still shown, on every way of ending.
    void sendCloseReq();

public slots:
    void closeDialog();
    void closeDialog(int result);
    void MoveWindow(QPoint point);
    void doneResponse(ResultType result, QObject *resultObject);
    // Escape and window-system close end with ResultCancel, never with the "yes" code 0.
    void reject() override;
    // Shown, modal or not, also when shown already: in front of the main window, with the focus
    // (without it when marked Qt::WA_ShowWithoutActivating, as alarm pop-ups are).
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QObject *m_resultObject = nullptr;
    QVBoxLayout *m_pMainLayout;
    QVBoxLayout *m_verticalLayout;
    Dialog_TitleBar *m_titleBar;
    QWidget *m_content;
    bool m_bCounted;
};
