#pragma once
// The IP cameras of a recorder: one table row per IP channel, holding a camera (delete and
// edit icons, its link state, address, netmask, port, protocol and texts) or free (an add
// icon). Every add, edit and delete is written at once; checked rows are unbound together by
// the delete button; quick add binds cameras the recorder found on its network.
#include "ipcrecords.h"

#include "remoteconfig/paramdlg.h"

#include <QIcon>
#include <QList>
#include <QVector>

#include <functional>

class Dialog_Base;
class QPushButton;
class QTableWidget;
class QTimer;

enum OPERATION_FLAG { OPERATION_ADD = 0, OPERATION_DELETE = 1, OPERATION_EDIT = 2, OPERATION_NONE = -1 };

class IPCamera : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 1;
    static constexpr int kColumns = 13;
    static constexpr int kRefreshMs = 3000;
    static inline const char *const kCannotAddText = "Can't add IPCamera!";
    static inline const char *const kPoeAddText = "POE you can\u2019t add IPC";
    static inline const char *const kPoeDeleteText = "POE you cant delete IPC";
    static inline const char *const kPoeEditText = "POE you can\u2019t edit IPC";

    // Runs a dialog shell modally and answers its result; tests replace it.
    using DialogRunner = std::function<int(Dialog_Base *)>;
    static void setDialogRunner(DialogRunner runner);

    explicit IPCamera(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // Shows records as a load does (channel c at index c).
    void showRecords(const QList<QByteArray> &records);
    const IpcRecords::RowMap &rows() const { return m_map; }
    const QList<QByteArray> &records() const { return m_records; }
    const QList<QByteArray> &protocols() const { return m_protocols; }
    bool rowBound(int row) const { return row >= 0 && row < m_bound.size() && m_bound.at(row); }
    bool rowChecked(int row) const { return row >= 0 && row < m_checked.size() && m_checked.at(row); }
    QTableWidget *table() const { return m_table; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *quickAddButton() const { return m_quickAdd; }
    QTimer *refreshTimer() const { return m_timer; }
    int loads() const { return m_loads; }

signals:
    void tableRequest(OPERATION_FLAG operation, int row);

public slots:
    void tableReponse(OPERATION_FLAG flag, int nRow);
    void OnCellClicked(int row, int column);
    void OnCellChanged(int row, int column);
    void OnDeleteClicked();
    void OnQuickAddClicked();
    void refrush();

private:
    void fillTable();
    int queryProtocols();
    bool poeLocked(int row) const;
    int enabledLocalChannels(bool *ok);
    int boundRows() const;
    int writeRow(OPERATION_FLAG operation);
    bool runRecordDialog(Widget_DialogBase *content, int channel);
    void refuse(const QString &text) const;

    IpcRecords::RowMap m_map;
    QList<QByteArray> m_records;   // channel c at index c, as delivered
    QList<QByteArray> m_protocols; // 16 or none
    QVector<bool> m_bound;         // per row
    QVector<bool> m_checked;       // per row, checked for the delete button
    int m_pendingRow = -1;
    OPERATION_FLAG m_pending = OPERATION_NONE;
    int m_poePorts = 0;
    int m_loads = 0;
    QTimer *m_timer = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_quickAdd = nullptr;
    QIcon m_addIcon, m_deleteIcon, m_editIcon, m_onIcon, m_offIcon;
};
