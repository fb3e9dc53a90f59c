#pragma once

#include "remoteconfig/changetracking.h"
#include "../widgets/widgettestsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

// A dialog stand-in ("remotesetWidget") that counts the pages' reports.
class FakeShell : public QWidget
{
public:
    FakeShell() { setObjectName(QString::fromLatin1(RemoteConfig::kShellObjectName)); resize(600, 400); }
    int reports = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == SHELL_MODIFIED_EVENT)
            ++reports;
    }
};

// A page that follows the page rule of the modification protocol.
class FakePage : public QWidget
{
public:
    explicit FakePage(QWidget *parent, int index = 7)
        : QWidget(parent), m_index(index)
    {
        setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    }
    int edits = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == PAGE_MODIFIED_EVENT) {
            ++edits;
            RemoteConfig::pageEdited(this, m_index);
        }
    }

private:
    int m_index;
};

// Lets a test check the counters right away, without entering an event loop. The repeated rounds
// also serve events that handlers queue while earlier ones are delivered.
inline void drainPostedEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
}
