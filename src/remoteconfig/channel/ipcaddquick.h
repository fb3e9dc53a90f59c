#pragma once
// Quick add: the recorder searches its network for cameras, the operator checks several of
// them, types one user name and password, and Add binds every checked camera to a free channel
// of the recorder in one write. The search runs on a worker thread behind a waiting box.
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QVector>

class Dialog_Base;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;
class SearchIPC;
class WaitingDialog;
struct RemoteDeviceBlock;

class IPCAddQuick : public Widget_DialogBase
{
    Q_OBJECT
public:
    static inline const char *const kTooManyText = "Add too much IPCamera!";
    static constexpr int kNotSupportedText = 4150;

    // False for a device of the JSON-command family, which finds no cameras for a recorder: the
    // opener says so instead of showing an empty search.
    static bool supportedBy(const RemoteDeviceBlock *block);

    // Runs the first search before it returns.
    IPCAddQuick(QWidget *parent, const RemoteDeviceBlock *block);
    ~IPCAddQuick() override;

    // The opener's rows: one bound flag per IP row, the channel count, the POE ports and the
    // local channels.
    void setContext(const QVector<bool> &bound, int channelCount, int poePorts, int localCount);
    void setShell(Dialog_Base *shell) { m_shell = shell; }

    virtual void initView();
    virtual int startSearch();
    // 0 = the checked cameras were bound; 1 = refused (told) or failed (told).
    virtual int addCheckedCameras();

    // Shows found cameras as a successful search does.
    void showHits(const QList<QByteArray> &hits);
    const QList<QByteArray> &hits() const { return m_hits; }
    QThread *workerThread() const { return m_thread; }
    SearchIPC *worker() const { return m_searchIPC; }
    QTableWidget *table() const { return m_table; }
    QLineEdit *userEdit() const { return m_pEditUserName; }
    QLineEdit *passwordEdit() const { return m_pEditPassword; }
    QPushButton *searchButton() const { return m_pSearchBtn; }
    QPushButton *addButton() const { return m_pAddBtn; }
    QPushButton *cancelButton() const { return m_pCancelBtn; }
    bool isChecked(int row) const { return row >= 0 && row < m_checked.size() && m_checked.at(row); }

signals:
    void quick_searchStart();

public slots:
    void OnCancelClicked();
    void OnCellClicked(int row, int column);
    void OnCellChanged(int row, int column);
    void OnAddClicked();
    void Refresh();

protected:
    void customEvent(QEvent *event) override;

private:
    void setInputsEnabled(bool on);

    const RemoteDeviceBlock *m_block = nullptr;
    QVector<bool> m_bound;
    int m_channelCount = 0;
    int m_poePorts = 0;
    int m_localCount = 0;
    QList<QByteArray> m_hits;
    QVector<bool> m_checked;
    QPointer<WaitingDialog> m_waiting;
    QThread *m_thread = nullptr;
    SearchIPC *m_searchIPC = nullptr;
    Dialog_Base *m_shell = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_pLabUserName = nullptr;
    QLineEdit *m_pEditUserName = nullptr;
    QLabel *m_pLabPassword = nullptr;
    QLineEdit *m_pEditPassword = nullptr;
    QPushButton *m_pSearchBtn = nullptr;
    QPushButton *m_pAddBtn = nullptr;
    QPushButton *m_pCancelBtn = nullptr;
};
