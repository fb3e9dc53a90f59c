#pragma once

#include <QLabel>

class ZKEmap;

// The picture of a map; a left double click asks for the map to be opened.
class ZKPicLable : public QLabel
{
    Q_OBJECT
public:
    ZKPicLable(ZKEmap *map, QWidget *parent = nullptr);

    ZKEmap *emap() const { return m_emap; }
    // Shows the map's image stretched to width x height (height 0: square). A missing or
    // unreadable image keeps the earlier picture and tells the operator. False then.
    bool showPicture(int width, int height = 0);

signals:
    void editPiclableRequest(ZKPicLable *label, bool fromHistory);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    ZKEmap *m_emap;
};
