#pragma once

#include <QStyledItemDelegate>

// Draws the local playback record tree: a check box on channel rows only (the model's check
// role 33; groups and devices answer "UnShowCheckBox"), toggled by a left press on it, and rows
// without a focus frame.
class ZKLoaclPlayBackDelege : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCheckRole = Qt::UserRole + 1;

    // Made without a QObject parent; the page that sets it on its view deletes it.
    explicit ZKLoaclPlayBackDelege(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
