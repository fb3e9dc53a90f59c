#pragma once
// The page side of a device command whose answer comes later: sending it with the page as the
// answer's receiver, attaching a reopened page to a command still running from an earlier
// opening of the dialog, detaching when the dialog closes, and taking the answer event. Only
// the page's own command is taken, and its payload is read within its length.
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class QEvent;
class QObject;
class QZKFactory;
struct RemoteTestRequest;

class RemoteCommand
{
public:
    // Hands a request to the device layer: 0 sent, 1 refused, another code of the device SDK.
    using Sender = std::function<int(QZKFactory *handle, const RemoteTestRequest *request)>;
    // Tests replace the device layer; an empty sender restores it.
    static void setSender(Sender sender);

    // fixedPart: the bytes a payload holds before its text (a shorter one carries no result).
    RemoteCommand(uint16_t code, int timeoutMs, int fixedPart);
    ~RemoteCommand();
    RemoteCommand(const RemoteCommand &) = delete;
    RemoteCommand &operator=(const RemoteCommand &) = delete;

    void setCode(uint16_t code) { m_code = code; }
    // The kind of page that sends this command. Pages of two kinds may send the same code
    // (the e-mail and cloud e-mail tests); a command left running by a closed dialog is
    // re-attached only by a page of the kind that started it.
    void setOwner(const char *owner) { m_owner = owner; }
    uint16_t code() const { return m_code; }

    // Clears the stored reply, then sends the record with receiver as the answer's receiver.
    // The result as the sender gives it; the receiver counts as attached either way, so that
    // the dialog's close detaches it. Not sent (1) while another page waits for a command of
    // this code on the device: the device keeps one receiver per code, and taking it over
    // would leave that page waiting for an answer it never gets.
    int start(QZKFactory *handle, QObject *receiver, const QByteArray &record);
    // Another page waits for an answer to a command of this code on the device.
    bool busyElsewhere(QZKFactory *handle) const;
    // Attaches receiver to a command of this code still running without a receiver on the
    // device. True when there was one; the reply is then awaited.
    bool reattach(QZKFactory *handle, QObject *receiver);
    // Detaches the receiver: an answer arriving later is dropped by the device layer.
    void detach();
    bool attached() const { return m_attached; }

    // Takes a reply event (type 1010) of this command, or the device layer's empty answer
    // (command 0, no payload). False for any other event, which changes nothing.
    bool take(QEvent *event);
    // A reply arrived since the command was sent or attached to.
    bool replyArrived() const { return m_arrived; }
    const RemoteCommandReply &reply() const { return m_reply; }
    // The bytes of the last reply taken (empty before one, or for the empty answer).
    const QByteArray &payload() const { return m_payload; }

    // The reply a payload gives: the signed 32-bit code at 0 and the text from fixedPart up to
    // its first zero or the payload's end. A payload shorter than fixedPart gives no result.
    static RemoteCommandReply readReply(uint16_t command, const QByteArray &payload, int fixedPart);

private:
    void wait(QZKFactory *handle);
    void stopWaiting();

    uint16_t m_code;
    const char *m_owner = nullptr;
    int m_timeoutMs;
    int m_fixedPart;
    QZKFactory *m_handle = nullptr;
    bool m_attached = false;
    bool m_arrived = false;
    RemoteCommandReply m_reply;
    QByteArray m_payload;
    // The device and code this command waits on, while it does.
    QZKFactory *m_waitHandle = nullptr;
    uint16_t m_waitCode = 0;
    bool m_waiting = false;
};

// The pending and bound flags of a command page shown without a container to keep them.
class RemoteCommandFlags : public RemoteCommandPage
{
public:
    int startCommand(Command) override { return kNotSent; }
    RemoteCommandReply reply(Command) const override { return {}; }
    void unbindCommand(Command) override {}
    QWidget *commandWidget(Command) override { return nullptr; }
};
