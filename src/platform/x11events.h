#pragma once

#include <QByteArray>

namespace Platform {

// X11 events as the xcb platform hands them to a native event filter ("xcb_generic_event_t"),
// read before Qt turns them into its own. Events of another platform are never recognised.

// Whether the event is the release of the left button.
bool isLeftButtonRelease(const QByteArray &eventType, const void *message);

// Whether the event is the window manager asking the window to close (its close button or
// keyboard shortcut, a task bar's Close): a WM_PROTOCOLS client message naming WM_DELETE_WINDOW.
// Atoms of 0 (not known) recognise nothing.
bool isCloseRequest(const QByteArray &eventType, const void *message, quint32 window, quint32 protocolsAtom,
                    quint32 deleteAtom);

// The same with the atoms of the application's own X connection, asked for once; false off X11.
bool isCloseRequest(const QByteArray &eventType, const void *message, quint32 window);

} // namespace Platform
