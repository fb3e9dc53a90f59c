#pragma once
// The disk page: the device's disks with their state and sizes (parameter 503), the overwrite
// mode, and the format of the checked disks (command 309) with its progress.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class HDDPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 17;
    static constexpr int kMaxRows = 64;
    static constexpr int kTextHeadingWithFormat = 160;
    static constexpr int kTextHeading = 8122;

    explicit HDDPage(QWidget *parent = nullptr);
    ~HDDPage() override;

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override;
    int writeParam() override;

    // RemoteCommandPage: FormatDisk.
    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command) const override { return m_reply; }
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }
    // 1 formatted, 0 failed (or no final reply yet).
    int formatResult() const override { return m_formatFailed ? 0 : (m_formatDone ? 1 : 0); }

    // "3G", "512M": sizes in kilobytes as the table shows them.
    static QString sizeText(uint64_t kilobytes);
    uint32_t formatMask() const;
    bool rowNumbering() const { return m_rowNumbering; }
    bool formatFailed() const { return m_formatFailed; }
    QTableWidget *table() const { return m_table; }
    ComboBox *overwriteCombo() const { return m_overwrite; }
    QLabel *overwriteLabel() const { return m_overwriteLabel; }
    QLabel *formatStatus() const { return m_status; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *formatButton() const { return m_format; }
    const QByteArray &header() const { return m_header; }
    // One row from a received disk record (48 bytes): none for an empty slot or past 64 rows.
    void addDisk(const QByteArray &item);

public slots:
    void OnCellClicked(int nRow, int nCol);
    void OnCellChanged(int nRow, int nCol);
    int OnBtnFormatHDD();
    void unbindFormatReceiver();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void resetTable();
    void finishFormat(bool failed);
    static void takeHeader(const char *data, int length, intptr_t user);
    static void takeItem(const char *data, int length, intptr_t user);

    QByteArray m_header;
    bool m_rowNumbering = false;
    std::array<int, kMaxRows> m_selectedDiskNumbers{};
    bool m_formatDone = false;
    bool m_formatFailed = false;
    bool m_formatRunning = false;
    RemoteCommandReply m_reply;
    QLabel *m_overwriteLabel = nullptr;
    ComboBox *m_overwrite = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_format = nullptr;
    QTableWidget *m_table = nullptr;
};
