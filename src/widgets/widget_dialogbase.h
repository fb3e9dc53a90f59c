#pragma once

#include <QWidget>

enum ResultType { ResultCancel = -1, ResultDone = 0, ResultAccept = 1 };

// Base of every content widget shown in a Dialog_Base. doneRequest ends the frame's run.
class Widget_DialogBase : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_DialogBase(QWidget *parent = nullptr);
    Widget_DialogBase(void *userData, QWidget *parent);
    void *userData() const { return m_userData; }

signals:
    void doneRequest(ResultType result, QObject *resultObject);

private:
    void *m_userData = nullptr;
};
