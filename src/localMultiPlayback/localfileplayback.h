#pragma once

#include <QString>
#include <QtGlobal>

// Rules of the local record-file player that do not need a window.
namespace LocalFilePlayback {

// Play states; each is also the mode handed to the play SDK.
enum State {
    Normal = 1, Stopped = 2, Paused = 3,
    Slow2 = 4, Slow4 = 5, Slow8 = 6, Slow16 = 7,
    Fast2 = 16, Fast4 = 17, Fast8 = 18, Fast16 = 19, Fast32 = 20,
    SingleFrame = 48,
};
constexpr int kFilePlaybackMarker = 256;
constexpr int kSliderMaximum = 100;

int slower(int state);
int faster(int state);

// Enabled states of Play, Pause and the other controls; known is false for states that leave
// them as they are.
struct Controls
{
    bool known = false;
    bool play = false;
    bool pause = false;
    bool others = false;
};
Controls controlsFor(int state);
QString speedText(int state);

// "hh:mm:ss/hh:mm:ss" of the elapsed time and the length, both in microseconds.
QString timeText(qint64 elapsed, quint64 duration);
// The slider position of the elapsed time; 0 while the length is unknown.
int sliderValue(qint64 elapsed, quint64 duration);
// The file position of a slider value, in microseconds on the file's own clock.
quint64 seekPosition(int value, quint64 duration, quint64 start);

// 1 for files of the second device family (".rm.rf.mp4", ".rm.avi.mp4", ".rm.264.mp4" anywhere in
// the path, case-sensitive), else 0.
int fileFamily(const QString &path);

// A rectangle by its edges; (0, 0, -1, -1) is the empty one.
struct Area
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool isValid() const { return left <= right && top <= bottom; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    bool operator==(const Area &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// What a released zoom drag shows. area: the part shown now (empty when the whole picture is
// shown); band: the dragged rectangle; surface: the render surface's size. Returns the new area;
// whole is set when the whole picture is to be shown.
Area composeZoom(const Area &area, const Area &band, bool moved, int surfaceWidth, int surfaceHeight, bool *whole);

constexpr int kMinZoomSize = 10;
constexpr int kDragThreshold = 3;

} // namespace LocalFilePlayback
