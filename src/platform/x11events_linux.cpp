/*
 * Recognises left button releases and window close requests in raw xcb events. Both tests check
 * the pointer and the event type's name before they read any byte of the message. The short form
 * of isCloseRequest looks up two atoms on Qt's own connection, keeps them in statics and leaves
 * the comparison to the long form.
 */
#include "x11events.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace Platform {

namespace {

const QByteArray kXcbEvent = QByteArrayLiteral("xcb_generic_event_t");

quint32 internAtom(xcb_connection_t *connection, const char *name)
{
    // The 1 means only if it exists: the server does not create the atom, and an unknown name
    // yields 0. The reply belongs to the caller and is freed with free, which accepts null.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

bool isLeftButtonRelease(const QByteArray &eventType, const void *message)
{
    // The core button event, or the input extension's (the platform asks for those) inside a
    // generic event. Every one is at least 32 bytes.
    constexpr quint8 kXcbButtonRelease = 5;
    constexpr quint8 kXcbGenericEvent = 35;
    constexpr quint16 kXiButtonRelease = 5;
    constexpr quint32 kLeftButton = 1;
    if (!message || eventType != kXcbEvent)
        return false;
    const auto *bytes = static_cast<const quint8 *>(message);
    bool release = false;
    // The top bit marks an event sent by another client through SendEvent, so it is masked off:
    // 0x85 counts as 5.
    if ((bytes[0] & 0x7f) == kXcbButtonRelease) {
        release = bytes[1] == kLeftButton;
    } else if ((bytes[0] & 0x7f) == kXcbGenericEvent) {
        quint16 type = 0;
        quint32 detail = 0;
        // The event type stands at byte 8 and the button at byte 16 of the input extension's
        // event. memcpy reads them without assuming alignment.
        std::memcpy(&type, bytes + 8, sizeof type);
        std::memcpy(&detail, bytes + 16, sizeof detail);
        release = type == kXiButtonRelease && detail == kLeftButton;
    }
    return release;
}

bool isCloseRequest(const QByteArray &eventType, const void *message, quint32 window, quint32 protocolsAtom,
                    quint32 deleteAtom)
{
    if (!message || !protocolsAtom || !deleteAtom || eventType != kXcbEvent)
        return false;
    const auto *bytes = static_cast<const quint8 *>(message);
    if ((bytes[0] & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *event = static_cast<const xcb_client_message_event_t *>(message);
    // Format 32 says the data is five 32-bit words, so it is checked before data32 is read.
    return event->format == 32 && event->window == window && event->type == protocolsAtom
           && event->data.data32[0] == deleteAtom;
}

bool isCloseRequest(const QByteArray &eventType, const void *message, quint32 window)
{
    // Read on the GUI thread only, as the events come.
    static quint32 protocolsAtom = 0;
    static quint32 deleteAtom = 0;
    if (!message || eventType != kXcbEvent)
        return false;
    // The lookup waits for the server's answer, so it is done once. While the atom is still 0, the
    // next event tries again.
    if (!protocolsAtom) {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return false;
        protocolsAtom = internAtom(x11->connection(), "WM_PROTOCOLS");
        deleteAtom = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    }
    return isCloseRequest(eventType, message, window, protocolsAtom, deleteAtom);
}

} // namespace Platform
