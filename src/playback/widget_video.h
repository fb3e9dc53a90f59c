#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

class QZKFactory;

// The render surface shared by the playback cells and the local players. The project's play SDK
// hands decoded pictures to the owner (event 1009) instead of painting a native window, so the
// surface paints the newest picture itself; while no playback is bound it shows the idle logo in
// the editions that have one.
class Widget_Video : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Video(QWidget *parent = nullptr);

    // The owner binds the session and play instance when its playback starts...
    void bind(QZKFactory *session, int playHandle);
    // ...and unbinds at stop: the picture goes and the idle look comes back.
    void unbind();

    QZKFactory *session() const { return m_session; }
    int playHandle() const { return m_playHandle; }
    bool isPlaying() const { return m_playing; }
    bool showIdleLogo() const { return m_showIdleLogo; }

    // Takes a picture of the bound playback (shared, not copied); ignored while unbound.
    void showPicture(const QImage &picture);
    bool hasPicture() const { return !m_picture.isNull(); }
    const QImage &picture() const { return m_picture; }

    // The zoom selection being dragged, in surface coordinates; a null rectangle draws nothing.
    void setBand(const QRect &band);
    void setBand(int left, int top, int right, int bottom);
    QRect band() const { return m_band; }

    // Editions 20, 24 and 55 show the logo on an idle surface.
    static bool idleLogoEdition();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QZKFactory *m_session = nullptr;
    int m_playHandle = 0;
    bool m_playing = false;
    bool m_showIdleLogo = false;
    QImage m_picture;
    QRect m_band;
};
