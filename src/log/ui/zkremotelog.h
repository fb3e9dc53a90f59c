#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QWidget;
class WaitingDialog;
class ZKGroupDevice;
class ZKRemoteLogTicket;

// Asks devices for the log they keep themselves. Lives on a worker thread of the log page:
// search_start() sends the queries there; the answers come back through one receiver object per
// asked device and query, so an answer to an earlier query is told apart and dropped.
class ZKRemoteLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAccepted = 1;
    static constexpr int kRefused = 255;

    enum class ReplyState { Ok, Failed, TooLarge };
    struct Reply {
        QByteArray bytes;
        quint64 query = 0;
        ReplyState state = ReplyState::Ok;
    };

    explicit ZKRemoteLog(QObject *parent = nullptr);
    ~ZKRemoteLog() override;

    // GUI thread. Fills the condition; when the start is not after the end the devices become
    // the pending devices of a new query (kAccepted), else nothing changes (kRefused).
    int setQuery(const QDateTime &start, const QDateTime &end, const QList<ZKGroupDevice *> &devices, int mainType);
    // The number of the last accepted query; 0 before the first.
    quint64 currentQuery() const;
    // Forgets the pending devices: whatever they still answer is dropped.
    void cancelQuery();
    bool hasPending() const;
    QList<ZKGroupDevice *> pendingDevices() const;
    QByteArray condition() const;
    // A copy of the device's last stored answer.
    std::optional<Reply> replyFor(ZKGroupDevice *device) const;

    void showWaitingDialog(QWidget *parent);
    void hideWaitingDialog();
    bool isWaiting() const { return !m_waitingDialog.isNull(); }

    // Called by a receiver on the thread the answer arrives on.
    void takeReply(quint64 query, ZKGroupDevice *device, const QByteArray &bytes, ReplyState state);

public slots:
    // Worker thread: asks every pending device that is online, then emits search_stop().
    void search_start();

signals:
    void showLog(ZKGroupDevice *device);
    void search_stop();
    // The device could not be asked: offline by now, or the query was not sent.
    void queryNotSent(ZKGroupDevice *device, bool offline);

private:
    mutable QMutex m_mutex;
    QByteArray m_condition;
    QList<ZKGroupDevice *> m_pending;
    QHash<ZKGroupDevice *, Reply> m_replies;
    // Receivers of the current query, one per pending device; replaced by every new query.
    std::vector<std::unique_ptr<ZKRemoteLogTicket>> m_tickets;
    quint64 m_query = 0;
    QPointer<WaitingDialog> m_waitingDialog;
};
