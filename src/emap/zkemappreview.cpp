/*
 * Shows the maps of the registry as a grid and carries out what the user does to them: add,
 * delete, change, open and select. The thumbnails point to records that the registry owns, so a
 * record may be freed only after its thumbnail is gone. Additions and deletions reach the registry
 * and the grid only after the database has accepted them. Opening a map is left to whoever
 * receives editEmapRequest. The selection is either null or one of the thumbnails in the grid.
 */
#include "zkemappreview.h"

#include "widget_addemap.h"
#include "zkemap.h"
#include "zkemapforwordandbackup.h"
#include "zkemapsmodel.h"
#include "zkemapshowwidget.h"
#include "zkemaptable.h"
#include "zkflowlayout.h"
#include "zkpiclable.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkrightactions.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>

namespace {
constexpr int kImageNotDeletedText = 467;
constexpr int kAddMapText = 468;
constexpr int kMapDeletedText = 469;
constexpr int kDeleteFailedText = 470;
constexpr int kPathTipText = 472;
constexpr QPoint kAddButtonPos(9, 9);
} // namespace

ZKEmapPreview::ZKEmapPreview(QWidget *parent)
    : QWidget(parent)
{
    m_flow = new ZKFlowlayout(this, -1, -1, -1);
    setLayout(m_flow);
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    m_history = new ZKEmapForwordAndBackup(registry, this);
    const QList<ZKEmap *> maps = registry ? registry->mapList() : QList<ZKEmap *>();
    // Without a registry the list is empty as well, and the page then offers just the add button.
    if (maps.isEmpty())
        createAddButton(AppConfig::editionFlag(kAccentColourEditionFlag));
    for (ZKEmap *map : maps) {
        ZKEmapShowWidget *thumbnail = makeThumbnail(map);
        thumbnail->setToolTip(uiText(kPathTipText) + map->Path);
        m_thumbnails.append(thumbnail);
    }
    eMapPicListShow();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Each thumbnail leaves the layout before it is deleted, so that m_flow keeps no item for a dead
// widget. The map records are not freed here; they belong to the registry.
ZKEmapPreview::~ZKEmapPreview()
{
    delete m_history;
    m_history = nullptr;
    while (!m_thumbnails.isEmpty()) {
        ZKEmapShowWidget *thumbnail = m_thumbnails.takeLast();
        m_flow->removeWidget(thumbnail);
        thumbnail->setParent(nullptr);
        delete thumbnail;
    }
}

ZKEmapShowWidget *ZKEmapPreview::makeThumbnail(ZKEmap *map)
{
    auto *thumbnail = new ZKEmapShowWidget(map, this);
    connect(thumbnail->picLabel(), &ZKPicLable::editPiclableRequest, this, &ZKEmapPreview::editEmapRequest);
    thumbnail->setHighlighted(false);
    return thumbnail;
}

void ZKEmapPreview::createAddButton(bool accentColour)
{
    m_addButton = new QPushButton(uiText(kAddMapText), this);
    m_addButton->setObjectName(QStringLiteral("pushbutton"));
    m_addButton->move(kAddButtonPos);
    if (accentColour)
        m_addButton->setStyleSheet(QStringLiteral("color:rgb(1,193,172)"));
    connect(m_addButton, &QPushButton::clicked, this, &ZKEmapPreview::addEmapResponse);
    // The button has a fixed place outside m_flow. A child added to a widget that is already
    // visible stays hidden until it is shown explicitly, as happens after the last map was
    // deleted.
    m_addButton->show();
}

// A pointer that is not in the grid clears the selection, so deleteSelectedMap cannot be given a
// foreign or dead widget this way.
void ZKEmapPreview::setSelection(ZKEmapShowWidget *thumbnail)
{
    m_selection = m_thumbnails.contains(thumbnail) ? thumbnail : nullptr;
}

ZKEmapShowWidget *ZKEmapPreview::thumbnailOf(quint64 mapId) const
{
    for (ZKEmapShowWidget *thumbnail : m_thumbnails)
        if (thumbnail->emap() && thumbnail->emap()->ID == mapId)
            return thumbnail;
    return nullptr;
}

// Taking each thumbnail out and adding it again puts the layout into the order of m_thumbnails
// without entering a widget twice.
void ZKEmapPreview::eMapPicListShow()
{
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails)) {
        m_flow->removeWidget(thumbnail);
        m_flow->addWidget(thumbnail);
        thumbnail->refresh();
    }
}

void ZKEmapPreview::addEmapResponse()
{
    // The empty list's own button and the page's Add both come here: adding a map is an edit.
    if (!ZKRights::check(ZKRights::EmapEdit))
        return;
    // Null when the slot is called directly. addNewMaps compares it with m_addButton to know
    // whether the button of the empty grid was used.
    QObject *trigger = sender();
    auto *content = new Widget_AddEmap(this);
    QList<ZKEmap *> made;
    int result = ResultCancel;
    {
        Dialog_Base frame(content, uiText(kAddMapText), nullptr, true);
        result = frame.exec();
        // Fetched while the dialog still exists; the records are wanted after the frame is
        // destroyed at the end of this block.
        made = content->newMaps();
        // An accepted dialog without a result object counts as nothing added, and the records it
        // made are freed.
        if (result == ResultAccept && !frame.resultObject()) {
            qDeleteAll(made);
            return;
        }
    }
    if (result != ResultAccept) {
        // Nothing was added: the thumbnails are as they were, not read (and reported) again.
        qDeleteAll(made);
        return;
    }
    addNewMaps(made, trigger);
}

// Each record is stored, shown and announced before the next one is tried. If the second of three
// maps fails, the first stays, the images and records of the second and third are removed, and
// m_newMaps ends with one entry.
void ZKEmapPreview::addNewMaps(const QList<ZKEmap *> &maps, QObject *trigger)
{
    m_newMaps = maps;
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    for (int i = 0; i < maps.size(); ++i) {
        ZKEmap *map = maps.at(i);
        // Kept apart because a refused addMap has already deleted the record by the time its image
        // has to be removed.
        const QString image = map->Path;
        if (!registry || !registry->addMap(map)) {
            // The failed record is gone and the ones after it are not added; the image copies
            // the dialog made for them would be left without a map, so they go too.
            if (!registry)
                delete map;
            QFile::remove(image);
            for (int j = i + 1; j < maps.size(); ++j) {
                QFile::remove(maps.at(j)->Path);
                delete maps.at(j);
            }
            m_newMaps = maps.mid(0, i);
            return;
        }
        ZKEmapShowWidget *thumbnail = makeThumbnail(map);
        thumbnail->show();
        thumbnail->refresh();
        m_thumbnails.append(thumbnail);
        // The button goes before the thumbnail enters the layout, since both would take the top
        // left corner.
        if (trigger && trigger == m_addButton)
            m_addButton->hide();
        m_flow->addWidget(thumbnail);
        m_selection = thumbnail;
        // Draws the new thumbnail at once, before the receivers of the signal start their work.
        repaint();
        // The page shows the map and enters it in the history as the current entry.
        emit editEmapRequest(thumbnail->picLabel(), false);
    }
    if (m_addButton && !maps.isEmpty() && !m_thumbnails.isEmpty())
        m_addButton->hide();
}

void ZKEmapPreview::openMapById(int id, bool fromHistory)
{
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails)) {
        ZKEmap *map = thumbnail->emap();
        // The int is widened with its sign: 7 stays 7, while -1 becomes the largest quint64 and
        // matches no ordinary row ID.
        if (map && map->ID == quint64(qint64(id))) {
            // Set before the signal, so that its receivers already find the map marked as opened.
            map->opened = true;
            emit editEmapRequest(thumbnail->picLabel(), fromHistory);
            return;
        }
    }
}

void ZKEmapPreview::jumpTOTargetMapRes(int id)
{
    openMapById(id, false);
}

// The history supplies the ID, and the true flag lets the receiver tell this step from a fresh
// opening. An ID that no thumbnail shows does nothing.
void ZKEmapPreview::backUpPreviousMap()
{
    openMapById(m_history->back(), true);
}

// The database comes first: if it refuses, the record, image and thumbnail all stay. The record is
// freed last because the registry calls, the image path and the thumbnail still need it.
void ZKEmapPreview::deleteSelectedMap()
{
    if (!m_selection)
        return;
    ZKEmapShowWidget *thumbnail = m_selection;
    ZKEmap *map = thumbnail->emap();
    {
        ZKEmapTable table;
        if (!map || !table.deleteMapRow(map)) {
            subsystemHooks()->toast(uiText(kDeleteFailedText));
            return;
        }
    }
    if (ZKEMapsModel *registry = Model_ServiceLocator::emapsModel()) {
        registry->removeMap(map);
        const QList<int> channels = registry->removeMapFromChannels(int(map->ID));
        if (!channels.isEmpty())
            emit deleteEmapUpdateTree(channels);
    }
    // A file that is already missing is no error. One that cannot be removed only brings a
    // message, as the map's row is gone by now.
    if (!map->Path.isEmpty() && QFile::exists(map->Path) && !QFile::remove(map->Path))
        subsystemHooks()->toast(uiText(kImageNotDeletedText));
    m_thumbnails.removeOne(thumbnail);
    m_flow->removeWidget(thumbnail);
    thumbnail->setParent(nullptr);
    delete thumbnail;
    m_selection = nullptr;
    delete map;
    if (m_thumbnails.isEmpty()) {
        // addNewMaps merely hides the old button, so it may still exist here; deleting a null
        // pointer does nothing.
        delete m_addButton;
        m_addButton = nullptr;
        createAddButton(false);
    }
    subsystemHooks()->toast(uiText(kMapDeletedText));
}

bool ZKEmapPreview::updateThumbnail(ZKEmap *changed)
{
    if (!changed)
        return false;
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    ZKEmap *held = registry ? registry->mapById(changed->ID) : nullptr;
    // Must be read before modifyMap, which overwrites the held record with the changed values.
    const QString oldPath = held ? held->Path : QString();
    const bool stored = registry && registry->modifyMap(changed);
    // If a.png was replaced by b.png, a stored change removes a.png and a refused one removes
    // b.png. With the path unchanged no file is touched.
    if (oldPath != changed->Path && !changed->Path.isEmpty()) {
        // The image was replaced: the copy the dialog made, or the old image, is now unused.
        const QString unused = stored ? oldPath : changed->Path;
        if (!unused.isEmpty() && QFile::exists(unused) && !QFile::remove(unused) && stored)
            subsystemHooks()->toast(uiText(kImageNotDeletedText));
    }
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails)) {
        if (thumbnail->emap() && thumbnail->emap()->ID == changed->ID) {
            thumbnail->refresh();
            // The held record has the new name after a stored change and still the old one after a
            // refusal, so the label shows what the registry holds.
            thumbnail->nameLabel()->setText(held ? held->Name : changed->Name);
        }
    }
    return stored;
}

// Changes only the frames. m_selection stays as it was, so a later delete still acts on the map
// selected before.
void ZKEmapPreview::highlightMapsOfChannel(int channelId)
{
    QList<int> mapIds;
    {
        ZKEmapObjectTable objects;
        mapIds = objects.selectMapIdsOfChannel(channelId);
    }
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails)) {
        const bool holds = thumbnail->emap() && mapIds.contains(int(thumbnail->emap()->ID));
        thumbnail->setHighlighted(holds);
    }
}

void ZKEmapPreview::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    ZKEmapShowWidget *pressed = nullptr;
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails))
        if (thumbnail->isVisible() && thumbnail->geometry().contains(pos))
            pressed = thumbnail;
    // A press beside the thumbnails leaves pressed null, which removes every frame, including
    // those set by highlightMapsOfChannel, and clears the selection.
    for (ZKEmapShowWidget *thumbnail : std::as_const(m_thumbnails))
        thumbnail->setHighlighted(thumbnail == pressed);
    m_selection = pressed;
}
