/*
 * Shows a notification as plain text, a picture, a video's snapshot or a link to a text file,
 * depending on the kind given to setContent(). A successful setContent() starts the timer; the
 * mouse entering stops it, leaving starts it anew, and its timeout closes and deletes the pop-up.
 * A standing pop-up never starts the timer and has a close button instead. Clicks on the picture
 * lead to openFile(), clicks on the link to openFolder().
 */
#include "widget_popup.h"

#include <QStyle>
#include <QToolButton>

#include "localrecord/filesearch.h"
#include "platform/showinfolder.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

// The event's button is not looked at, so a press of any of them asks for the file.
void Picture_label::mousePressEvent(QMouseEvent *event)
{
    emit openFileReq();
    QLabel::mousePressEvent(event);
}

Widget_Popup::Widget_Popup(int milliseconds, QWidget *parent)
    : QWidget(parent, Qt::ToolTip)
    , m_layout(new QVBoxLayout(this))
    , m_timer(new QTimer(this))
    , m_pictureLabel(new Picture_label(this))
    , m_textLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("tooltip"));
    // Closing deletes the object, so it has to be created with new, and a pointer kept elsewhere
    // is invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_pictureLabel->setCursor(Qt::PointingHandCursor);
    m_pictureLabel->setScaledContents(true);
    connect(m_pictureLabel, &Picture_label::openFileReq, this, &Widget_Popup::openFile);

    m_textLabel->setCursor(Qt::PointingHandCursor);
    m_textLabel->setWordWrap(true);
    m_textLabel->setStyleSheet(QStringLiteral("color:white;"));
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                         | Qt::LinksAccessibleByKeyboard);
    connect(m_textLabel, &QLabel::linkActivated, this, &Widget_Popup::openFolder);

    m_layout->setSpacing(2);
    m_layout->addWidget(m_pictureLabel, 1);
    m_layout->addWidget(m_textLabel);
    m_layout->setContentsMargins(20, 10, 20, 10);

    m_timer->setInterval(milliseconds);
    connect(m_timer, &QTimer::timeout, this, &Widget_Popup::closeResponse);
    m_standing = milliseconds <= 0;
    if (m_standing) {
        // Stays until the condition it tells of is over, or the operator closes it here.
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("popupClose"));
        close->setAutoRaise(true);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close->setFixedSize(16, 16);
        // Placed by hand outside the layout: x runs from 182 to 198, inside the 20-pixel right
        // margin, so it does not cover the text column.
        close->move(kWidth - 18, 2);
        connect(close, &QToolButton::clicked, this, &Widget_Popup::closeResponse);
    }
}

QSize Widget_Popup::sizeHint() const
{
    return QSize(kWidth, height());
}

// The link target keeps the full path while the visible text is cut to 160 pixels, the 200 of the
// pop-up less both margins. Escaping comes after the cut, so no entity is split.
QString Widget_Popup::fileLink(const QString &path, const QFontMetrics &metrics)
{
    return QStringLiteral("<a style=\"color:green;\" href = \"") + path.toHtmlEscaped()
        + QStringLiteral("\">") + metrics.elidedText(path, Qt::ElideRight, kLinkElideWidth).toHtmlEscaped()
        + QStringLiteral("</a>");
}

// On false the timer has not been started, but the kind and path are already stored.
bool Widget_Popup::setContent(const QString &text, int kind)
{
    m_kind = kind;
    m_filePath = text;
    // "a/b.JPG" gives "jpg". Without a dot, lastIndexOf() returns -1 and the whole text is taken
    // as the suffix.
    const QString suffix = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    switch (kind) {
    case 0:
        m_pictureLabel->hide();
        // Markup in a message appears as typed instead of being interpreted.
        m_textLabel->setTextFormat(Qt::PlainText);
        m_textLabel->setText(breakablePaths(text));
        fitText();
        break;
    case 1:
        if (!FileSearch::pictureSuffixes().contains(suffix))
            return false;
        m_textLabel->setText(fileLink(text, fontMetrics()));
        m_picture.load(text);
        m_pictureLabel->setPixmap(m_picture);
        break;
    case 2:
        if (!FileSearch::videoSuffixes().contains(suffix))
            return false;
        m_textLabel->setText(fileLink(text, fontMetrics()));
        // The picture is the snapshot belonging to the video; if it cannot be loaded, the pixmap
        // is null and the label stays blank.
        m_picture.load(FileSearch::snapshotNameOfVideo(text));
        m_pictureLabel->setPixmap(m_picture);
        break;
    case 3:
        if (!FileSearch::textSuffixes().contains(suffix))
            return false;
        m_pictureLabel->hide();
        m_textLabel->setText(fileLink(text, fontMetrics()));
        break;
    default:
        return false;
    }
    if (!m_standing)
        m_timer->start();
    return true;
}

QString Widget_Popup::breakablePaths(const QString &text)
{
    // The label wraps only at spaces: a path would run past the edge, its end cut off.
    constexpr QChar kBreak(0x200b);
    // Text layout may also break after a hyphen, which splits "E-map" over two lines: inside a
    // word the hyphen is joined to the letters after it.
    constexpr QChar kJoin(0x2060);
    // In "/a_b-c" a break follows "/" and "_" and a joiner follows "-"; in "a - b" nothing is
    // added. A second pass changes nothing, because the marks already there fail the tests below.
    // labelText() returns these invisible characters too, filePath() the text as given.
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber(); };
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        const bool next = i + 1 < text.size();
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('_');
        if (separator && (!next || text.at(i + 1) != kBreak))
            out += kBreak;
        else if (c == QLatin1Char('-') && i > 0 && next && wordChar(text.at(i - 1)) && wordChar(text.at(i + 1)))
            out += kJoin;
    }
    return out;
}

void Widget_Popup::fitText()
{
    // As tall as its text needs, never less than the usual size.
    const QMargins margins = m_layout->contentsMargins();
    // The text column is 200 - 20 - 20 = 160 wide. A label 120 high needs 140 and keeps the usual
    // 150; one 180 high makes the pop-up 200 high. The picture is not counted, so it must be
    // hidden.
    const int width = kWidth - margins.left() - margins.right();
    const int needed = m_textLabel->heightForWidth(width) + margins.top() + margins.bottom();
    setFixedSize(kWidth, std::max(int(kHeight), needed));
}

QString Widget_Popup::labelText() const
{
    return m_textLabel->text();
}

// isHidden() tells whether the label itself was hidden, so the answer holds before the pop-up is
// on screen, where isVisible() would be false.
bool Widget_Popup::isPictureShown() const
{
    return !m_pictureLabel->isHidden();
}

// An area of 1920 x 1040 at 0,0 and a pop-up of 200 x 150 give 1719,890: one pixel free at the
// right, none at the bottom.
QPoint Widget_Popup::cornerPosition(const QRect &area, const QSize &size)
{
    return QPoint(area.x() + area.width() - size.width() - 1, area.y() + area.height() - size.height());
}

void Widget_Popup::enterEvent(QEnterEvent *event)
{
    m_timer->stop();
    QWidget::enterEvent(event);
}

void Widget_Popup::leaveEvent(QEvent *event)
{
    // The full display time runs again, not what was left of it.
    if (!m_standing)
        m_timer->start();
    QWidget::leaveEvent(event);
}

void Widget_Popup::closeResponse()
{
    m_timer->stop();
    // The timer repeats and the deletion may come later than close(), so its connections are cut
    // as well.
    m_timer->disconnect();
    close(); // deletes the pop-up (delete on close)
}

void Widget_Popup::openFile()
{
    // Kinds 0 and 3 hide the picture, so no click arrives from them. A video is handed on by
    // signal for the receiver to play.
    if (m_kind == 1)
        Platform::openFile(m_filePath);
    else if (m_kind == 2)
        emit openVideoRequest(m_filePath);
}

void Widget_Popup::openFolder(const QString &path)
{
    Platform::showInFolder(path);
}
