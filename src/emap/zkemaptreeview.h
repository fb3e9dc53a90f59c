#pragma once

#include <QTreeView>

class widget_Emap;

// The device tree of the e-map page. Drags a channel that is not on the open map yet onto the
// map canvas; the payload names the channel by its ID, valid inside this process only.
class ZKEmapTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit ZKEmapTreeView(QWidget *parent = nullptr);

    void setPage(widget_Emap *page) { m_page = page; }
    widget_Emap *page() const { return m_page; }

    // The drag payload of a channel.
    static QByteArray payloadOf(qint64 channelId);
    // The channel row at a position may start a drag (a channel not yet on the open map).
    bool mayDragAt(const QPoint &pos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    widget_Emap *m_page = nullptr;
    int m_pressX = 0;
    int m_pressY = 0;
};
