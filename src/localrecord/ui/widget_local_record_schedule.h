#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QTreeView>

#include <functional>

#include "db/zkgroupsmodel.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class Widget_RecordSche_time;
class ZKLocalRecordStrategy;
class ZKRecordScheModelManager;

// The channel tree of the strategy editor; its check boxes bind channels to the selected strategy.
class ZKRecordScheTreeView : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;
};

// The strategy editor of the local-record page: the strategies with New and Delete, and the
// selected one's switch-file time, stream and weekly half-hour schedule on eight day bars (every
// day, Monday ... Sunday). Building the page lists the strategies the recording engine schedules.
class Widget_local_record_schedule : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kDayBars = 8;
    static constexpr int kMinSwitchMinutes = 5;
    static constexpr int kMaxSwitchMinutes = 60;

    // Asks a yes/no question (text and title ids); true for yes. Tests answer it.
    using ConfirmRunner = std::function<bool(int textId, int titleId)>;
    static void setConfirmRunner(ConfirmRunner runner);

    explicit Widget_local_record_schedule(QWidget *parent = nullptr);
    ~Widget_local_record_schedule() override;

    // The strategy a list row stands for; null when the registry has none for it.
    ZKLocalRecordStrategy *strategyOfItem(QListWidgetItem *item) const;
    QListWidgetItem *itemOfStrategy(const ZKLocalRecordStrategy *strategy) const;
    // Replaces the strategy's weekday entries by the enabled bars; -1 when nothing was stored.
    int saveDayMasks(qint64 strategyId);

    ZKRecordScheTreeView *treeView() const { return m_pTreeView; }
    QListWidget *strategyList() const { return m_pPolyceList; }
    QPushButton *newButton() const { return m_pNewStrategy; }
    QPushButton *deleteButton() const { return m_pDelStrategy; }
    QPushButton *saveButton() const { return m_SavePolyce; }
    QToolButton *arrowButton() const { return m_toolButton; }
    QCheckBox *everyDayBox() const { return m_pEveryDay; }
    QList<QCheckBox *> weekdayBoxes() const { return m_weekdayBoxes; }
    QList<Widget_RecordSche_time *> dayBars() const { return m_dayBars; }
    QCheckBox *mainStreamBox() const { return m_mainStreamBox; }
    QCheckBox *subStreamBox() const { return m_subStreamBox; }
    QLineEdit *switchTimeEdit() const { return m_switchTimeEdit; }

public slots:
    void clickTreeItemRes(const QModelIndex &index);
    void clickStrategyWidgetItem(QListWidgetItem *item);
    void CurItemChangedRes(QListWidgetItem *current, QListWidgetItem *previous);
    void stateChangedRes(int state);
    void everyDayClickedRes(int state);
    void newStrateGyResponse();
    void delStrateGyResponse();
    void SaveStrategyResponse();
    void SetStreamType();
    void upatetreeview(const QModelIndex &index);
    void curUserChangeRes();

private:
    void buildForm();
    void initContent();
    void fillList();
    void buildDayGrid();
    void initDecorations();
    void connectSignals();
    void applyRights();
    void retranslate();
    void loadStrategy(ZKLocalRecordStrategy *strategy);
    void clearEditor();
    void refuseSwitchTime(int textId);
    // A Save refused before anything was written: the tree's bindings made since the strategy
    // was loaded or last saved go back as they were.
    void refuseSave();
    void rememberBindings();
    QListWidgetItem *appendRow(ZKLocalRecordStrategy *strategy, int height);
    ZKRecordScheModelManager *registry() const;

    // Form.
    ZKRecordScheTreeView *m_pTreeView = nullptr;
    QGroupBox *m_groupBox = nullptr;
    QGroupBox *m_groupBox3 = nullptr;
    QListWidget *m_pPolyceList = nullptr;
    QPushButton *m_pNewStrategy = nullptr;
    QPushButton *m_pDelStrategy = nullptr;
    QToolButton *m_toolButton = nullptr;
    QFrame *m_p2 = nullptr;
    QCheckBox *m_pEveryDay = nullptr;
    QLabel *m_streamLabel = nullptr;
    QPushButton *m_SavePolyce = nullptr;

    QGridLayout *m_dayGrid = nullptr;
    QCheckBox *m_mainStreamBox = nullptr;
    QCheckBox *m_subStreamBox = nullptr;
    QLabel *m_switchTimeLabel = nullptr;
    QLineEdit *m_switchTimeEdit = nullptr;
    QLabel *m_switchTimeUnitLabel = nullptr;
    QList<QCheckBox *> m_weekdayBoxes;
    QList<Widget_RecordSche_time *> m_dayBars;
    QHash<qint64, ZKGroupsModel::RecordBinding> m_savedBindings;
};
