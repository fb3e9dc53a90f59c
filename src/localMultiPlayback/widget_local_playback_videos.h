#pragma once

#include <QFrame>
#include <QVector>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class ZKGroupChannel;
class ZKVideoScreenLayout;

// The twelve layouts of the local playback grid: 1, 4, 6, 8, 9, 10, 13, 16, 17, 22, 25 and 32
// panes, some with merged cells.
class ZKPlayBackVideoScreenLayoutManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLayoutCount = 12;
    static ZKPlayBackVideoScreenLayoutManager *instance();
    ZKVideoScreenLayout *layout(int index) const;
    int indexOf(const ZKVideoScreenLayout *layout) const;

private:
    ZKPlayBackVideoScreenLayoutManager();
    QVector<ZKVideoScreenLayout *> m_layouts;
};

// The grid widget that holds the 32 panes: takes channels dragged from the record tree, reports
// double clicks, and goes to full screen and back.
class Widget_Local_Playback_Videos : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Local_Playback_Videos(QWidget *parent = nullptr);

    void toggleFullScreen();
    bool isFullScreenShown() const { return m_bFullScreen; }

signals:
    void searhRequest(ZKGroupChannel *channel, QWidget *widget);
    void switchLayoutMaxOrOneReq(QWidget *widget);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStackedWidget *m_pStackedWidget = nullptr;
    bool m_bFullScreen = false;
};

// The layout chooser: twelve buttons in three rows of four.
class Widget_local_playback_layoutMenu : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_local_playback_layoutMenu(QWidget *parent = nullptr);
    QToolButton *button(int index) const { return m_buttons.value(index); }

signals:
    void currentIndexChanged(int index);

private:
    void choose(int index);

public slots:
    void layout1Response();
    void layout4Response();
    void layout6Response();
    void layout8Response();
    void layout9Response();
    void layout10Response();
    void layout13Response();
    void layout16Response();
    void layout17Response();
    void layout22Response();
    void layout25Response();
    void layout32Response();

private:
    QVector<QToolButton *> m_buttons;
};
