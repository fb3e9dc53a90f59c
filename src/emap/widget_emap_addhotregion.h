#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class ZKEmap;
class ZKPicLable;

// Picks the maps that the open map links by hot regions, each with a name and a colour. The
// canvas makes the hot regions from the ticked rows.
class Widget_emap_addHotRegion : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kColourKeyRole = Qt::UserRole + 1;

    // One ticked row: the map to open, the region's name and its colour key.
    struct Choice
    {
        ZKEmap *map = nullptr;
        QString name;
        QString colorKey;
    };

    Widget_emap_addHotRegion(ZKPicLable *picLable, const QList<ZKEmap *> &maps, QWidget *parent = nullptr);

    QList<ZKEmap *> maps() const { return m_maps; }
    QTableWidget *table() const { return m_pMapsList; }
    QPushButton *yesButton() const { return m_pYes; }
    QPushButton *cancelButton() const { return m_pCancel; }
    ZKPicLable *picLable() const { return m_picLable; }
    // The ticked rows in table order, with the editors' latest values.
    QList<Choice> chosenRegions() const;

public slots:
    void yes();
    void cancel();
    void clickItemResponse(QTableWidgetItem *pItem);
    void currentItemChangedResponse(QTableWidgetItem *current, QTableWidgetItem *previous);
    void getHotRegionColor(const QString &text);
    void getHotRegionName(const QString &text);

private:
    void setColourOfItem(QTableWidgetItem *item, const QString &key);

    QTableWidget *m_pMapsList = nullptr;
    QPushButton *m_pYes = nullptr;
    QPushButton *m_pCancel = nullptr;
    ZKPicLable *m_picLable;
    QList<ZKEmap *> m_maps;
};
