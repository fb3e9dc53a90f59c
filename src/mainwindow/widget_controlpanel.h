#pragma once

#include <QFrame>
#include <QToolButton>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The large icon button of a home-page feature; reports the mouse entering it.
class ToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit ToolButton(QWidget *parent = nullptr);

signals:
    void mouseEnter(ToolButton *const btn);

protected:
    void enterEvent(QEnterEvent *event) override;
};

// A feature button of the home page: the icon button above its caption.
class ZKToolButton : public QWidget
{
    Q_OBJECT
public:
    explicit ZKToolButton(QWidget *parent = nullptr);
    void setText(const QString &text);
    void setIconSize(const QSize &size);
    void setIcon(const QIcon &icon);
    ToolButton *iconButton() const { return m_pButton; }
    QLabel *caption() const { return m_pCaption; }

signals:
    void clicked();
    void mouseEnter(ToolButton *const btn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitCaption();

    QVBoxLayout *m_pColumn;
    ToolButton *m_pButton;
    QLabel *m_pCaption;
    int m_iconWidth = 0;
};

// The home page: a grid of feature buttons and a line describing the button under the mouse.
// Each button only asks for its page; the main window opens it.
class Widget_ControlPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 80;
    static constexpr int kSpacing = 30;
    static constexpr int kInfoHeight = 70;

    enum Button {
        MainView, Playback, Log, Account, Device, System, Import, File,
        EMap, LocalPlayback, LocalRecordSchedule, AlarmConfig, DeviceInfo, ButtonCount
    };

    explicit Widget_ControlPanel(QWidget *parent = nullptr);

    ZKToolButton *button(Button which) const { return m_buttons[which]; }
    QGridLayout *grid() const { return m_pGrid; }
    QLabel *infoLabel() const { return m_pInfo; }

    // The description shown for a button caption; empty for a text that matches none.
    static QString descriptionFor(const QString &caption);
    // The running program named as the texts name it (programDisplayName).
    static QString programFileName();

signals:
    void mainviewRequest();
    void playbackRequest();
    void logRequest();
    void accountRequest();
    void deviceRequest();
    void systemRequest();
    void importRequest();
    void fileRequest();
    void eMapRequest();
    void localPlayBackRequest();
    void localRecordScheduleReq();
    void AlarmConfigReq();
    void GetDevInfoReq();

private slots:
    void showInfo(ToolButton *const btn);

private:
    QVBoxLayout *m_pColumn;
    QGridLayout *m_pGrid;
    QHBoxLayout *m_pRow;
    QLabel *m_pInfo;
    ZKToolButton *m_buttons[ButtonCount];
};
