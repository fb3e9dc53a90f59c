#pragma once

#include "widgets/zktablemodel.h"

#include <QHash>
#include <QItemDelegate>
#include <QList>
#include <QStringList>

#include <functional>

class ZKGroupChannel;
class ZKRecordScheModelManager;
struct LocalRecordResults;

// The local-record information table: one row per channel bound to a strategy, showing where it
// sits, the stream its strategy records, whether it is inside its schedule and the engine's last
// report. The check column is the channel's IsChecked flag; start and stop set its IsStart flag,
// which the engine acts on in its next pass. GUI thread only.
class ZKLocalRecordRunningInfoModel : public ZkTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kFirstHeaderText = 493;
    static constexpr int kNothingCheckedText = 502;
    static constexpr int kNotStoredText = 532; // "The recording schedules could not be saved!"

    static ZKLocalRecordRunningInfoModel *getInstance();
    // A model of its own over a registry (tests); it fills itself from the registry's bindings.
    explicit ZKLocalRecordRunningInfoModel(ZKRecordScheModelManager *registry, QObject *parent = nullptr);
    ~ZKLocalRecordRunningInfoModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void removeChannel(ZKGroupChannel *channel);
    void refreshChannel(ZKGroupChannel *channel);
    int headerCheckState() const { return m_headerCheckState; }
    void setHeaderCheckState(int state);
    // 0 nothing checked, 1 all, 2 some.
    int computeHeaderCheckState() const;
    // False when nothing was changed (nothing checked, the flags not stored): the operator was
    // told why.
    bool startCheckedChannels();
    bool stopCheckedChannels();

    QList<ZKGroupChannel *> rows() const { return m_rows; }
    // The last report of the channel; null when it has none.
    const LocalRecordResults *results(ZKGroupChannel *channel) const { return m_results.value(channel); }

public slots:
    void localRecordStatusChanegeRes(ZKGroupChannel *channel, LocalRecordResults *results);

private:
    int placementRow(ZKGroupChannel *channel) const;
    bool setStartFlags(bool start);

    ZKRecordScheModelManager *m_registry = nullptr;
    QList<ZKGroupChannel *> m_rows;
    QHash<ZKGroupChannel *, LocalRecordResults *> m_results;
    QStringList m_headers;
    int m_headerCheckState = 0;
};

// Draws the check column of the information table and toggles it on a click.
class QTableDiskDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    static QTableDiskDelegate *getInstance();
    explicit QTableDiskDelegate(QObject *parent = nullptr) : QItemDelegate(parent) {}

    // Whether a click may toggle a row now (the page asks the logged-in user's right); a
    // refused click changes nothing. Unset: every click toggles.
    void setTogglePermission(std::function<bool()> mayToggle) { m_mayToggle = std::move(mayToggle); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Where a cell of the check column writes its row number.
    static QRect rowNumberRect(const QStyleOptionViewItem &option, const QString &number);

private:
    std::function<bool()> m_mayToggle;
};
