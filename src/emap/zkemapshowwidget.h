#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;
class ZKEmap;
class ZKPicLable;

// One thumbnail of the map grid: the map's picture above its name.
class ZKEmapShowWidget : public QFrame
{
public:
    static constexpr int kPictureSize = 200;
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 236;

    ZKEmapShowWidget(ZKEmap *map, QWidget *parent = nullptr);
    ~ZKEmapShowWidget() override;

    ZKPicLable *picLabel() const { return m_picLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    ZKEmap *emap() const { return m_emap; }
    // The frame of a plain thumbnail, or of a selected one (or one holding the chosen channel).
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }
    // The picture at 200 x 200 and the frame at 200 x 236.
    void refresh();

private:
    ZKPicLable *m_picLabel;
    QLabel *m_nameLabel;
    QVBoxLayout *m_layout;
    ZKEmap *m_emap;
    bool m_highlighted = false;
};
