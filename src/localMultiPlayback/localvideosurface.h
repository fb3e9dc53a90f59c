#pragma once

#include <QImage>
#include <QWidget>

// The render surface of the local record-file player: paints the newest picture of the open
// file (or its idle look without one) and, in zoom mode, the rubber band being dragged. Drawing
// happens on the GUI thread only.
class LocalVideoSurface : public QWidget
{
    Q_OBJECT
public:
    explicit LocalVideoSurface(QWidget *parent = nullptr);

    void showPicture(const QImage &picture);
    void unbind();
    bool hasPicture() const { return !m_picture.isNull(); }
    // Edges of the rubber band; an empty rectangle (left > right) draws nothing.
    void setBand(int left, int top, int right, int bottom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QRect m_band;
};
