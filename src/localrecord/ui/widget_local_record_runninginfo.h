#pragma once

#include <QFrame>
#include <QStringList>

#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class ZkTableView;
class ZKLocalRecordRunningInfoModel;
class ZKTreeModel;
struct SavePathInfo;

// The record-management half of the local-record page: loop recording, the day count, automatic
// deletion and the save paths above; the channels bound to strategies with their running state
// and the start and stop buttons below.
class Widget_local_record_RunningInfo : public QFrame
{
    Q_OBJECT
public:
    // Save paths whose drive has no more than this many MB free are not taken.
    static constexpr int kDurationMin = 1;
    static constexpr int kDurationMax = 999;

    explicit Widget_local_record_RunningInfo(QWidget *parent = nullptr);
    ~Widget_local_record_RunningInfo() override;

    // "1.50": megabytes as gigabytes with two decimals.
    static QString sizeText(quint64 megabytes);
    // Fills a table with the model's save paths: number and check box, path, total, free.
    static void fillSavePathTable(QTableWidget *table, ZKTreeModel *model);
    // Writes one save path into a row of such a table.
    static void setSavePathRow(QTableWidget *table, int row, const SavePathInfo &entry);
    // The texts of a save path's total and free columns now: its figures, "Folder missing", or a
    // copied disk's own size and that it is not recorded to; empty when its disk cannot be
    // measured.
    static std::pair<QString, QString> sizeTexts(const SavePathInfo &entry, ZKTreeModel *model);
    // Total and free of each row's folder measured now: a volume mounted over a folder, or one
    // filling up, shows its own figures.
    static void refreshSavePathSizes(QTableWidget *table, ZKTreeModel *model);
    // How often the shown page measures its save paths again.
    static constexpr int kSizeRefreshMs = 5000;
    // Why a channel started now would record nothing, as the stored save paths are: none
    // checked, none with room, none there; empty while a path has room.
    static QString noRecordingReason();

    QGroupBox *settingsBox() const { return m_pGroupBoxDisk; }
    QCheckBox *loopBox() const { return m_pCheckLoop; }
    QCheckBox *autoDeleteBox() const { return m_pChkAutoDel; }
    QLineEdit *durationEdit() const { return m_pEditDurationDay; }
    QTableWidget *diskTable() const { return m_pTableDisk; }
    QCheckBox *diskHeaderBox() const { return m_diskHeaderBox; }
    QPushButton *saveButton() const { return m_pBtnSave; }
    QPushButton *addPathButton() const { return m_pBtnAddPath; }
    QPushButton *takeNewPlaceButton() const { return m_pBtnTakeNewPlace; }
    QPushButton *showOrHideButton() const { return m_pBtnShowOrHide; }
    ZkTableView *infoTable() const { return m_pTableInfo; }
    QPushButton *startButton() const { return m_pBtnStart; }
    QPushButton *stopButton() const { return m_pBtnStop; }
    ZKLocalRecordRunningInfoModel *model() const { return m_model; }

signals:
    void StopOrStartRecord(bool start);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

public slots:
    void OnShowOrHideDisk();
    void OnSave();
    // Asks for a folder and adds it as a save path.
    void OnAddSavePath();
    // Adds the folder as a save path, stored at once; a refusal is told with its cause.
    void addSavePath(const QString &folder);
    // The selected save path, whose disk was found mounted at another place, takes that place;
    // its recordings follow it.
    void OnTakeNewPlace();
    void OnStartCheckedRecord();
    void OnStopCheckedRecord();
    void OnDiskItemCheckeChanged(int row, int column);
    void OnDiskItemDoubleClick(QTableWidgetItem *item);
    void OnCheckDisk();
    void currentItemChangedRes(QTableWidgetItem *current, QTableWidgetItem *previous);
    void currentIndexChangedRes(const QString &text);
    void OnLoopStateChanged();
    void onHeaderClicked(int section);
    // Settings and start and stop follow the logged-in user's local-record schedule right.
    void applyRights();

private:
    void buildForm();
    void initContent();
    void connectSignals();
    void retranslate();

    QGroupBox *m_pGroupBoxDisk = nullptr;
    QCheckBox *m_pCheckLoop = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_pEditDurationDay = nullptr;
    QLabel *m_label2 = nullptr;
    QCheckBox *m_pChkAutoDel = nullptr;
    QTableWidget *m_pTableDisk = nullptr;
    QPushButton *m_pBtnSave = nullptr;
    QPushButton *m_pBtnAddPath = nullptr;
    QPushButton *m_pBtnTakeNewPlace = nullptr;
    QPushButton *m_pBtnShowOrHide = nullptr;
    QGroupBox *m_pGroupBoxInfo = nullptr;
    ZkTableView *m_pTableInfo = nullptr;
    QPushButton *m_pBtnStart = nullptr;
    QPushButton *m_pBtnStop = nullptr;
    QCheckBox *m_diskHeaderBox = nullptr;
    ZKLocalRecordRunningInfoModel *m_model = nullptr;
    QTimer *m_sizeTimer = nullptr;
};
