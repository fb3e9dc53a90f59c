#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>

#include <cstdint>

class PreviewVideo;
class ZKGroupChannel;

// A status letter handed to the player's overlay text: font, colour, rectangle in cell pixels
// and the letter.
struct PreviewOsdItem
{
    char face[28] = {};
    int32_t fontSize = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t zero = 0;
    int32_t rect[4] = {}; // left, top, right, bottom
    char16_t text[64] = {};
};
static_assert(sizeof(PreviewOsdItem) == 180, "an overlay record is 180 bytes");

// One cell of the live grid: hosts one pane inset by one pixel, decides which channel it shows
// (taking a channel over from another cell), checks capture and record rights, shows the status
// letters and lets the operator drag its picture onto another cell.
class PreviewVideoFrame : public QFrame
{
    Q_OBJECT
public:
    // Status letter codes of the device's status report.
    enum Marker { MarkerR = 212, MarkerM = 191, MarkerI = 192, MarkerH = 213, MarkerS = 194, MarkerA = 195, MarkerO = 204 };
    enum Flag { FlagM, FlagI, FlagR, FlagH, FlagSpare, VariantM, VariantI, FlagS, FlagA, FlagO, FlagCount };
    static constexpr int kSlots = 7;
    static constexpr int kNarrowCell = 210;
    static constexpr char kDragFormat[] = "preview-video-drag";

    explicit PreviewVideoFrame(QWidget *grid);
    ~PreviewVideoFrame() override;

    // Fills the record of one status letter for a cell of the given size; false for an unknown
    // code (the rectangle is then empty).
    static bool osdGeometry(int code, int variant, QSize cell, PreviewOsdItem &item);

    void setChannel(ZKGroupChannel *channel);
    ZKGroupChannel *channel() const;
    PreviewVideo *previewVideo() const { return m_pane; }
    void play();
    void stop();
    void toggleTrueAspect();
    void switchRenderMode() { toggleTrueAspect(); }
    void capture();
    void record();
    void startOrStopRecord() { record(); }
    void switchRecord();
    void setSound(bool on);
    void setSoundSwitchVideo(bool on);
    void setSoundFocus(bool on) { setSoundSwitchVideo(on); }
    void toggleSound();
    void openOrCloseSound() { toggleSound(); }
    void setOsdMarker(int code, bool on, int slot, int variant);
    bool markerFlag(Flag flag) const { return m_flags[flag] != 0; }
    const PreviewOsdItem &osdItem(int slot) const { return m_osd[slot]; }
    // Payload of a picture drag of this cell; a drop resolves it back only inside this process.
    QByteArray dragPayload() const;
    static PreviewVideoFrame *cellOfPayload(const QByteArray &payload);

signals:
    void switchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target);
    void previewStoped(PreviewVideoFrame *cell);
    void videoStatusChanged();
    void videoSoundChanged(bool on);
    // The cell took a channel (whether or not its stream started).
    void channelShown(PreviewVideoFrame *cell);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sendMarker(int slot, bool on);
    void placePane();

    uint8_t m_flags[FlagCount] = {};
    PreviewOsdItem m_osd[kSlots];
    QPointer<ZKGroupChannel> m_channel; // clears itself when the tree deletes the channel
    bool m_showing = false;
    PreviewVideo *m_pane = nullptr;
    QPoint m_press;
    quint64 m_serial = 0;
};
