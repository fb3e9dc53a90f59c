#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// Lays its items out in rows that wrap at the right edge, like words in a paragraph.
class ZKFlowlayout : public QLayout
{
public:
    explicit ZKFlowlayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit ZKFlowlayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~ZKFlowlayout() override;

    void addItem(QLayoutItem *item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QLayoutItem *takeAt(int index) override;

private:
    // Places the items in the rectangle (or only measures) and returns the height they need.
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};
