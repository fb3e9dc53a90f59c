#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QTreeView;
class ZKAlarmConfig;
class ZkFileComboBox;

// The page on which the operator edits the alarm linkage strategies: the channel tree with a
// check box per row (ticking a channel assigns the shown strategy to it), the strategy list, and
// the reactions of the shown strategy to motion, video loss and alarm input.
class Widget_AlarmConfig : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMinTime = 1;
    static constexpr int kMaxTime = 10;

    explicit Widget_AlarmConfig(QWidget *parent = nullptr);
    ~Widget_AlarmConfig() override;

    // The window whose tab shows the page; the main window sets it when the tab moves.
    Q_INVOKABLE QWidget *hostWindow() const { return m_hostWindow; }
    Q_INVOKABLE void setHostWindow(QWidget *window) { m_hostWindow = window; }
    QList<ZKAlarmConfig *> shownConfigs() const { return m_shownConfigs; }

    // One reaction panel: the widgets that exist for its alarm type (others stay null).
    struct Panel
    {
        QFrame *frame = nullptr;
        QCheckBox *capture = nullptr;
        QLabel *pictureCountLabel = nullptr;
        QLineEdit *pictureCount = nullptr;
        QCheckBox *record = nullptr;
        QLabel *recordTimeLabel = nullptr;
        QLineEdit *recordTime = nullptr;
        QLabel *recordUnit = nullptr;
        QCheckBox *popup = nullptr;
        QLabel *popupTimeLabel = nullptr;
        QLineEdit *popupTime = nullptr;
        QLabel *popupUnit = nullptr;
        QCheckBox *sound = nullptr;
        QLabel *soundFileLabel = nullptr;
        ZkFileComboBox *soundFile = nullptr;
    };
    // 0 motion, 1 alarm input, 2 video loss.
    const Panel &panel(int alarmType) const { return m_panels[alarmType]; }
    QTreeView *treeView() const { return m_pTreeView; }
    QListWidget *strategyList() const { return listWidget; }
    QPushButton *newButton() const { return m_pNewStartrgy; }
    QPushButton *deleteButton() const { return m_pDelStrategy; }
    QPushButton *saveButton() const { return m_strategySave; }
    QScrollArea *settingsScroll() const { return m_settingsScroll; }
    // The text and field of the last refusal tooltip (tests read them; the tooltip itself fades).
    QString lastRefusal() const { return m_lastRefusal; }
    QLineEdit *lastRefusedField() const { return m_lastRefusedField; }

    // Asks before a strategy is deleted; the default runs the confirmation dialog. Tests answer.
    void setConfirmDelete(std::function<bool()> ask) { m_confirmDelete = std::move(ask); }

public slots:
    void addStrategy();
    void delStraTegy();
    void itemClickRes(QListWidgetItem *item);
    void SaveConcreteStrategy();
    void validateLineEdit(const QString &text);
    void stateChangedRes(int state);
    void clickTreeItemRes(const QModelIndex &index);
    void currentItemChangedres(QListWidgetItem *current, QListWidgetItem *previous);
    void curUserChangeRes();

private:
    void setupUi();
    void buildPanels();
    void buildPanel(int alarmType, QFrame *frame);
    void fillStrategyList();
    void clearControls();
    void fillPanels();
    void setControlsDisabled(bool disabled);
    void updateDependents();
    bool hasRight() const;
    void refuse(QLineEdit *field, int text);
    bool checkTime(QLineEdit *field, QCheckBox *box, int notNumber, int outOfRange, int *value);
    void appendStrategyItem(const QString &name);

    QWidget *m_hostWindow = nullptr;
    QList<ZKAlarmConfig *> m_shownConfigs;

    QTreeView *m_pTreeView = nullptr;
    QListWidget *listWidget = nullptr;
    QPushButton *m_pNewStartrgy = nullptr;
    QPushButton *m_pDelStrategy = nullptr;
    QPushButton *m_strategySave = nullptr;
    QScrollArea *m_settingsScroll = nullptr;
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLabel *label_3 = nullptr;
    QFrame *m_pmotionPanel = nullptr;
    QFrame *m_VideoLostPannel = nullptr;
    QFrame *m_IOPannel = nullptr;
    Panel m_panels[3];

    QString m_lastRefusal;
    QPointer<QLineEdit> m_lastRefusedField;
    std::function<bool()> m_confirmDelete;
};
