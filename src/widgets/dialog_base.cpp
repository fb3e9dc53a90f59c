#include "dialog_base.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

int g_dialogCount = 0;

Dialog_Base::Dialog_Base(QWidget *content, const QString &title, QWidget *parent, bool counted)
    : QDialog(parent)
    , m_content(content)
    , m_title(new QLabel(title))
    , m_bCounted(counted)
{
    if (m_bCounted)
        ++g_dialogCount;
    setStayOnTop(true);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("dialogTitleBar"));
    bar->setFixedHeight(30);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 4, 0);
    barLayout->addStretch();
    barLayout->addWidget(m_title);
    barLayout->addStretch();
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("dialogCloseButton"));
    close->setText(QStringLiteral("\u2715"));
    connect(close, &QToolButton::clicked, this, &Dialog_Base::closeDialog);
    barLayout->addWidget(close);
    layout->addWidget(bar);
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content);
        if (auto *base = qobject_cast<Widget_DialogBase *>(m_content))
            connect(base, &Widget_DialogBase::doneRequest, this, &Dialog_Base::doneResponse);
    }
}

Dialog_Base::~Dialog_Base()
{
    if (m_bCounted)
        --g_dialogCount;
}

void Dialog_Base::setStayOnTop(bool on)
{
    Qt::WindowFlags f = Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint;
    if (on)
        f |= Qt::WindowStaysOnTopHint;
    setWindowFlags(f);
}

void Dialog_Base::closeDialog()
{
    emit sendCloseReq();
    done(ResultCancel);
}

void Dialog_Base::doneResponse(ResultType result, QObject *resultObject)
{
    if (result == ResultAccept)
        m_resultObject = resultObject;
    emit sendCloseReq();
    done(result);
}

void Dialog_Base::reject()
{
    if (m_bBlockClose)
        return;
    done(ResultCancel);
}

void Dialog_Base::closeEvent(QCloseEvent *event)
{
    if (m_bBlockClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
