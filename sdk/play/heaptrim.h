#pragma once
// Memory a stopped stream gives back (its decoder, picture pools and pictures) stays with the
// heap's arenas, in pieces between chunks still in use, and the process's resident size keeps
// its highest. A trim a moment after the last of a batch of streams stopped hands it back.

namespace orvadex::play {

// Asks for a trim of the heap; requests close together make one, run on a thread of its own.
void requestHeapTrim();

// Trims done so far (for tests).
int heapTrims();

} // namespace orvadex::play
