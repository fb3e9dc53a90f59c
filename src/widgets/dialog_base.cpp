/*
 * Puts a content widget under a title bar in a frameless dialog and ends that dialog for it. The
 * constructor makes the content a child and connects the signals of bar and content to the slots
 * here; these send sendCloseReq first and then call done() with the result code. A caller runs
 * exec() and reads resultObject() afterwards. g_dialogCount follows the lifetime of counted
 * frames, not whether they are visible.
 */
#include "dialog_base.h"

#include "dialog_titlebar.h"
#include "windowfront.h"

#include "common/appidentity.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QVBoxLayout>

int g_dialogCount = 0;

Qt::WindowFlags Dialog_Base::frameFlags(bool stayOnTop)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
#ifdef Q_OS_WIN
    flags |= Qt::X11BypassWindowManagerHint;
#endif
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

Dialog_Base::Dialog_Base(QWidget *content, const QString &title, QWidget *parent, bool counted)
    : QDialog(parent)
    , m_pMainLayout(new QVBoxLayout)
    , m_verticalLayout(new QVBoxLayout)
    , m_titleBar(new Dialog_TitleBar)
    , m_content(content)
    , m_bCounted(counted)
{
    m_titleBar->setParent(this);
    // setParent() also resets the window flags, so a content that is a window by itself, such as a
    // QFileDialog, is embedded in the frame.
    if (m_content)
        m_content->setParent(this);

    m_pMainLayout->setObjectName(QStringLiteral("m_pMainLayout"));
    m_pMainLayout->setSpacing(0);
    // The layout holds the dialog at its size hint, so the frame also follows a content whose
    // fixed size is set later, as for the file dialog below.
    m_pMainLayout->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(m_pMainLayout);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_pMainLayout->addLayout(m_verticalLayout);

    connect(m_titleBar, &Dialog_TitleBar::closeRequest, this, qOverload<>(&Dialog_Base::closeDialog));
    connect(m_titleBar, &Dialog_TitleBar::moveWindowRequest, this, &Dialog_Base::MoveWindow);

    m_pMainLayout->insertWidget(0, m_titleBar);
    if (m_content)
        m_verticalLayout->addWidget(m_content);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Room for the one-pixel border the style sheet draws around the frame.
    m_pMainLayout->setContentsMargins(1, 1, 1, 1);

    fitToContent();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    setWindowFlags(frameFlags(false));
    setObjectName(QStringLiteral("dialog_base"));
    setWindowIcon(QIcon(appWindowIconPath()));

    m_titleBar->setTitle(title);
    setWindowTitle(title);

    if (auto *base = qobject_cast<Widget_DialogBase *>(m_content))
        connect(base, &Widget_DialogBase::doneRequest, this, &Dialog_Base::doneResponse);

    if (auto *files = qobject_cast<QFileDialog *>(m_content)) {
        // A picker only: its menu and keys delete or rename nothing, the console's recordings
        // and pictures least of all.
        files->setOption(QFileDialog::ReadOnly);
        files->setFixedSize(kFileDialogWidth, kFileDialogHeight);
        files->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(files, &QFileDialog::finished, this, qOverload<int>(&Dialog_Base::closeDialog));
    }

    setWindowFlags(frameFlags(true));
    m_bBlockClose = false;
    if (m_bCounted)
        ++g_dialogCount;
}

Dialog_Base::~Dialog_Base()
{
    if (m_bCounted)
        --g_dialogCount;
}

void Dialog_Base::fitToContent()
{
    if (m_content)
        setFixedSize(m_content->width(), m_titleBar->height() + m_content->height());
}

void Dialog_Base::setStayOnTop(bool on)
{
    // Qt hides a visible window when its flags change; an open frame would have to be shown again.
    setWindowFlags(frameFlags(on));
}

void Dialog_Base::setCloseButtonVisible(bool visible)
{
    m_titleBar->setCloseButtonVisible(visible);
}

void Dialog_Base::closeDialog()
{
    emit sendCloseReq();
    done(ResultCancel);
}

void Dialog_Base::closeDialog(int result)
{
    emit sendCloseReq();
    done(result);
}

void Dialog_Base::MoveWindow(QPoint point)
{
    // The point is a step, not a position: (5, -3) takes a frame from (100, 100) to (105, 97).
    move(pos() + point);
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
    // Owners of modeless frames forget their pointer on sendCloseReq; tell them here as well.
    emit sendCloseReq();
    // QDialog::reject() is not used because it would end with 0.
    done(ResultCancel);
}

void Dialog_Base::setVisible(bool visible)
{
    // Attaching and the focus setting belong to the change from hidden to shown; a frame already
    // open is only raised again below.
    if (visible && !isVisible()) {
        WindowFront::attachToMainWindow(this);
        WindowFront::keepFocusOnShowing(this);
    }
    QDialog::setVisible(visible);
    if (visible)
        WindowFront::raiseAndActivate(this);
}

void Dialog_Base::closeEvent(QCloseEvent *event)
{
    if (m_bBlockClose) {
        event->ignore();
        return;
    }
    // For a visible dialog the base class calls reject(), so this path also sends sendCloseReq and
    // ends with ResultCancel.
    QDialog::closeEvent(event);
}
