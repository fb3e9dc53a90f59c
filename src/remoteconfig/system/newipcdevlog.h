#pragma once
// The IP-camera log page: a log query by main type, sub type and time range, sent to the device
// as one asynchronous query. The answer arrives later as a log event; the page lists its entries
// with their details in an information icon's tooltip and keeps each answer as a report file in
// the report folder, which a button opens.
#include "ipclogreply.h"

#include "remoteconfig/paramdlg.h"
#include "protocol/records.h"

#include <QStringList>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;

class NewIPCDevLog : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 39;
    static constexpr int kReportEdition = 26;

    explicit NewIPCDevLog(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override { return -2; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }

    // -1: range refused; 1: query started; 0: not started.
    int OnBtnSearchClicked();
    void openLogFolder();
    // Lists an answer (null payload: none) and writes its report.
    void showLogTable(const QByteArray &payload);

    // How the report folder is opened. Tests replace it.
    using FolderOpener = std::function<void(const QString &folder)>;
    static void setFolderOpener(FolderOpener opener);

    QComboBox *mainTypeBox() const { return m_mainType; }
    QComboBox *subTypeBox() const { return m_subType; }
    QLabel *subTypeLabel() const { return m_subTypeLabel; }
    QDateEdit *startDate() const { return m_startDate; }
    QTimeEdit *startTime() const { return m_startTime; }
    QDateEdit *endDate() const { return m_endDate; }
    QTimeEdit *endTime() const { return m_endTime; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *folderButton() const { return m_folder; }
    QTableWidget *table() const { return m_table; }
    QByteArray condition() const;
    // The report written for the last answer; empty when none could be written.
    QString lastReport() const { return m_lastReport; }
    const QStringList &codeTexts() const { return logCodeTexts; }
    // What the page last put in the dialog's status line.
    QString statusText() const { return m_status; }

public slots:
    void OnMainTypeChanged(int position);

protected:
    void customEvent(QEvent *event) override;

private:
    void setStatus(const QString &text);
    void search();

    LogQueryCondition m_condition{};
    int m_kind = 0;
    QStringList logCodeTexts;
    QString m_lastReport;
    QString m_reportError;
    QString m_status;
    qint32 m_lastCount = 0;
    bool m_lastDamaged = false;
    QComboBox *m_mainType = nullptr;
    QComboBox *m_subType = nullptr;
    QLabel *m_subTypeLabel = nullptr;
    QDateEdit *m_startDate = nullptr;
    QTimeEdit *m_startTime = nullptr;
    QDateEdit *m_endDate = nullptr;
    QTimeEdit *m_endTime = nullptr;
    QPushButton *m_search = nullptr;
    QPushButton *m_folder = nullptr;
    QTableWidget *m_table = nullptr;
};
