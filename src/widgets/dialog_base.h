#pragma once

#include "widget_dialogbase.h"

#include <QDialog>

class QLabel;

extern int g_dialogCount;

// The frameless modal frame around one content widget, ended by the content's doneRequest.
class Dialog_Base : public QDialog
{
    Q_OBJECT
public:
    Dialog_Base(QWidget *content, const QString &title, QWidget *parent = nullptr, bool counted = true);
    ~Dialog_Base() override;

    QObject *resultObject() const { return m_resultObject; }
    QWidget *contentWidget() const { return m_content; }
    void setStayOnTop(bool on);

    bool m_bBlockClose = false;

signals:
    void sendCloseReq();

public slots:
    void closeDialog();
    void doneResponse(ResultType result, QObject *resultObject);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QObject *m_resultObject = nullptr;
    QWidget *m_content;
    QLabel *m_title;
    bool m_bCounted;
};
