#pragma once

// Threads that carry streams (players decoding, device sessions receiving) are scheduled as
// batch threads. A 64-pane grid has about a hundred of them, each waking 25 times a second: as
// ordinary threads each wake-up may take the core from the GUI thread, and on a busy machine
// the window then stands still behind them, while a stream has half a second of cushion to
// catch up in. Their weight stays the GUI thread's: it waits for them (a player's end, the
// allocator's and the library's locks), and a lower weight made those waits last far longer.
namespace orvadex::media {

// Schedules the calling thread as a batch thread; false where the system refused. Called by
// the stream thread itself when it starts, so that threads it makes are batch threads too.
bool scheduleAsStreamThread();

} // namespace orvadex::media
