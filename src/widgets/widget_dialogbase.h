#pragma once

#include <QString>
#include <QWidget>

// How a content widget ends its frame. -1 and 0 carry no data; 1 may hand over a result object.
enum ResultType { ResultCancel = -1, ResultDone = 0, ResultAccept = 1 };
Q_DECLARE_METATYPE(ResultType)

// A text handed over as a dialog result (for example a typed password). The caller that ran
// the dialog takes it over and deletes it.
class ZkTextResult : public QObject
{
    Q_OBJECT
public:
    explicit ZkTextResult(const QString &text, QObject *parent = nullptr)
        : QObject(parent), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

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

protected:
    // Lets the style sheet paint backgrounds and borders of plain QWidget subclasses.
    void paintEvent(QPaintEvent *event) override;

private:
    void *m_userData = nullptr;
};
