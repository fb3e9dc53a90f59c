#pragma once

#include <chrono>

class QRGBImageEvent;

// The players' pictures reach the GUI thread together, once a tick: one wake-up and one paint
// pass for all the panes with a new picture. Woken for each picture, the GUI thread spent as much
// on waking and on the window's paint pass as on drawing the pictures of a sixteen-pane grid,
// and each player thread a system call per picture on waking it.
namespace FrameDelivery {

// Well above a screen's refresh rate, and small beside the live cushion.
inline constexpr std::chrono::milliseconds kTick{10};

// Takes the event; it is sent to its receiver on the GUI thread within a tick, or dropped if the
// receiver is gone by then. Any thread, with the receiver alive (a player's callback).
void post(QRGBImageEvent *event);

// Sends the waiting pictures now; returns how many were waiting. GUI thread.
int deliverPending();

} // namespace FrameDelivery
