#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QTimer;
class QVBoxLayout;

class Picture_label : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void openFileReq();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The notification pop-up: frameless, 200 x 150 or taller for a text that needs it, closes
// itself after its display time and stays open while the mouse is over it.
class Widget_Popup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    static constexpr int kLinkElideWidth = 160;

    // A display time of 0 or less: the pop-up stays until closed (its close button, or
    // closeResponse).
    explicit Widget_Popup(int milliseconds, QWidget *parent = nullptr);
    bool isStanding() const { return m_standing; }

    // Sets the text or file to show; false for an unknown kind or a suffix not of the kind.
    bool setContent(const QString &text, int kind);

    QSize sizeHint() const override;
    int kind() const { return m_kind; }
    QString filePath() const { return m_filePath; }
    QString labelText() const;
    bool isPictureShown() const;
    QTimer *closeTimer() const { return m_timer; }

    // Bottom-right corner of an available area for a pop-up of this size.
    static QPoint cornerPosition(const QRect &availableArea, const QSize &size);
    // The text with a break allowed after every path separator and "_", so that a path wraps,
    // and none after a hyphen inside a word ("E-map" stays on one line).
    static QString breakablePaths(const QString &text);
    // The link shown for a file: opens its folder when clicked.
    static QString fileLink(const QString &path, const QFontMetrics &metrics);

public slots:
    void closeResponse();
    void openFile();
    void openFolder(const QString &path);

signals:
    void openVideoRequest(const QString &path);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A text shows whole: the pop-up grows to its height.
    void fitText();

    QVBoxLayout *m_layout;
    QTimer *m_timer;
    bool m_standing = false;
    Picture_label *m_pictureLabel;
    QLabel *m_textLabel;
    QPixmap m_picture;
    int m_kind = 0;
    QString m_filePath;
};
