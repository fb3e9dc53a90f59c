#pragma once

#include "recorddownload.h"
#include "common/downloadactivity.h"
#include "widgets/widget_dialogbase.h"

#include "net/zknet.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>

#include <functional>
#include <vector>
#include <QByteArray>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class Widget_Playback_TimeCtrl;
class ZKDevice;
class ZKGroupChannel;
class ZkDateTimeEdit;
struct DownloadContext;
struct DownloadRequestEx;

// The record download dialog of a playback cell: lists the record files the cell's day search
// found for its channel and downloads the ticked ones one after the other (by files), or, on
// devices that offer it, the record files of one time span cut to that span (by time). The
// download states live in the cell's segments on the time line and outlive the dialog.
class Widget_Playback_FileDownload : public Widget_DialogBase, public DownloadActivity
{
    Q_OBJECT
    Q_INTERFACES(DownloadActivity)
public:
    // Byte of the device-information record that says the device downloads time spans.
    static constexpr int kSpanFlagByte = 284;
    static constexpr int kQueueIntervalMs = 500;
    // Room for a target path in the device request, with its NUL.
    static constexpr int kPathRoom = 260;

    enum Mode { ByFiles = 0, ByTime = 1 };

    // How the dialog reaches the device; the default goes through the channel's device session.
    // Tests put their own in place before a dialog is built.
    struct DeviceCalls
    {
        std::function<DownloadContext *(const DownloadRequestEx &)> start;
        std::function<void(DownloadContext *)> stop;
        std::function<bool()> spanFlag;
    };
    static void setDeviceCalls(const DeviceCalls *calls);

    // The parent is the playback cell: its searched day, its row of the time line.
    Widget_Playback_FileDownload(ZKGroupChannel *channel, int streamType, QWidget *parent);
    ~Widget_Playback_FileDownload() override;

    // A run of downloads is under way: from Download until its last row or span is done,
    // failed or stopped. The exit question that names this dialog follows it.
    bool isBusy() const override { return m_busy; }
    QMetaObject::Connection onBusyChanged(QObject *context, std::function<void()> changed) override;
    bool isDownloading() const { return m_downloading; }
    int mode() const { return m_mode; }
    int currentRow() const { return m_currentRow; }
    ZKGroupChannel *channel() const;
    QDate searchDate() const { return m_searchDate; }
    DownloadContext *downloadHandle() const { return m_downloadHandle; }
    // The pieces of the last span request and their targets.
    const QByteArray &spanEntries() const { return m_spanEntries; }
    const std::vector<ZKNetDownloadTarget> &spanTargets() const { return m_spanPaths; }
    // Every dialog that runs a download now (the device message distributor stops them).
    static QList<Widget_Playback_FileDownload *> busyDialogs();

    // The form, for the cell, the gallery and tests.
    QTableWidget *fileTable() const { return m_table; }
    QCheckBox *headerCheckBox() const { return m_headerBox; }
    QPushButton *filesButton() const { return m_filesButton; }
    QPushButton *spanButton() const { return m_spanButton; }
    QPushButton *downloadButton() const { return m_downloadButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QCheckBox *spanBox() const { return m_spanBox; }
    ZkDateTimeEdit *startEditor() const { return m_startEdit; }
    ZkDateTimeEdit *endEditor() const { return m_endEdit; }
    QProgressBar *spanBar() const { return m_spanBar; }
    QLabel *spanLabel() const { return m_spanLabel; }
    QString selectedSizeText() const;
    QString freeSpaceText() const;
    // The status text of a download state.
    static QString stateText(int state);

    // Refreshes the rows from the cell's segments (a new search or a reopened dialog).
    void loadRecords();

public slots:
    void slot();
    void slot_1();
    void changeTest(QTableWidgetItem *item);
    void selectionChanged();
    void checkAllstate();
    void download();
    void stopdownload();
    void cancel();
    void timeOut();
    void durationstatus1();
    void GetFileNumAndSize(QDateTime endTime);

signals:
    void busyChanged(bool busy);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    QList<RecordSegment> *segments() const;
    void setRowState(int row, int state);
    int rowState(int row) const;
    bool rowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    void setRunning(bool running);
    void setBusy(bool busy);
    // By files: the run ends once no row waits in the queue.
    void endRunIfNothingQueued();
    void downloadFile(int row);
    bool startSpanDownload();
    void setDownloadState(int result);
    void stopRequest();
    // reason: why the target could not be written, empty when the device side failed.
    void downloadFailed(int pieceIndex, const QString &reason);
    // The channel was deleted: whatever runs stops and nothing more is asked for.
    void channelDeleted();
    // Names the target of an entry; when its folder cannot be made, m_targetError says why.
    bool fillTarget(const RecordFileEntry &entry, ZKNetDownloadTarget *target);
    // A start the device side did not answer: true, with m_targetError, when the target could not
    // be made.
    bool startFailedOnTarget(const ZKNetDownloadTarget &target);
    void showRowReason(int row, const QString &reason);
    // The row's (or the span's) target cannot be made: its status and a message say why.
    void targetFailed(int row);
    void spanTargetFailed();

    QTableWidget *m_table = nullptr;
    QCheckBox *m_headerBox = nullptr;
    QPushButton *m_filesButton = nullptr;
    QPushButton *m_spanButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_sizeValue = nullptr;
    QLabel *m_spaceValue = nullptr;
    QPushButton *m_downloadButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QCheckBox *m_spanBox = nullptr;
    ZkDateTimeEdit *m_startEdit = nullptr;
    ZkDateTimeEdit *m_endEdit = nullptr;
    QProgressBar *m_spanBar = nullptr;
    QLabel *m_spanLabel = nullptr;

    int m_mode = ByFiles;
    int m_currentRow = -1;
    QTimer *m_queueTimer = nullptr;
    Widget_Playback_TimeCtrl *m_timeCtrl = nullptr;
    int m_cellIndex = 0;
    QByteArray m_spanEntries; // the pieces' entries, back to back, as the request points at them
    std::vector<ZKNetDownloadTarget> m_spanPaths;
    QList<int> m_spanSegments;
    bool m_downloading = false;
    bool m_refusalSaid = false; // a run says once that the device refused its rows
    QString m_targetError;      // why the last target could not be made, "" when it could
    bool m_busy = false;
    // The dialog stays hidden for reuse: its channel and device may be deleted meanwhile.
    QPointer<ZKGroupChannel> m_channel;
    // The channel's device: a request still running is stopped through it after the channel
    // itself went.
    QPointer<ZKDevice> m_device;
    DownloadContext *m_downloadHandle = nullptr;
    QDate m_searchDate;
    bool m_spanFlag = false;
    int m_streamType = 0;
    int m_queuedCount = 0;
    int m_startedCount = 0;
    RecordDownload::SpanCount m_span;
    bool m_spanReady = false;
    bool m_loading = false;
};
