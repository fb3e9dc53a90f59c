#pragma once

#include "zkpiclable.h"

#include <QList>
#include <QWidget>

class QPushButton;
class ZKEmap;
class ZKEmapForwordAndBackup;
class ZKEmapShowWidget;
class ZKFlowlayout;

// The grid of all maps: one thumbnail per map of the registry in a flow layout. It adds maps
// through the add dialog, deletes the selected map with its image and objects, refreshes changed
// maps, marks the maps that hold a channel, opens maps by ID and keeps the map history.
class ZKEmapPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAccentColourEditionFlag = 48;

    explicit ZKEmapPreview(QWidget *parent = nullptr);
    ~ZKEmapPreview() override;

    ZKEmapForwordAndBackup *history() const { return m_history; }
    ZKEmapShowWidget *selection() const { return m_selection; }
    void setSelection(ZKEmapShowWidget *thumbnail);
    QList<ZKEmapShowWidget *> thumbnails() const { return m_thumbnails; }
    ZKEmapShowWidget *thumbnailOf(quint64 mapId) const;
    QList<ZKEmap *> lastNewMaps() const { return m_newMaps; }
    // The add button of an empty grid, or null.
    QPushButton *addButton() const { return m_addButton; }

    // Adds the records of an accepted add dialog (taken over) and opens the last one.
    void addNewMaps(const QList<ZKEmap *> &maps, QObject *trigger = nullptr);
    // Opens the map with this ID, if a thumbnail shows it.
    void openMapById(int id, bool fromHistory);
    // Deletes the selected map: its row, objects, image and thumbnail.
    void deleteSelectedMap();
    // Stores a changed map (still the caller's) and refreshes its thumbnails. When the image was
    // replaced, the old file goes once the change is stored; a refused change drops the new file.
    bool updateThumbnail(ZKEmap *changed);
    // Frames the maps that hold the channel.
    void highlightMapsOfChannel(int channelId);

signals:
    void editEmapRequest(ZKPicLable *label, bool fromHistory);
    void deleteEmapUpdateTree(QList<int> channels);

public slots:
    void addEmapResponse();
    void eMapPicListShow();
    void jumpTOTargetMapRes(int id);
    void backUpPreviousMap();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createAddButton(bool accentColour);
    ZKEmapShowWidget *makeThumbnail(ZKEmap *map);

    ZKEmapShowWidget *m_selection = nullptr;
    ZKEmapForwordAndBackup *m_history = nullptr;
    QList<ZKEmap *> m_newMaps;
    QList<ZKEmapShowWidget *> m_thumbnails;
    ZKFlowlayout *m_flow = nullptr;
    QPushButton *m_addButton = nullptr;
};
