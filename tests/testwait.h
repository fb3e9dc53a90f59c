#pragma once

// The longest a test waits for something a device, the emulator, a thread or the event loop must
// bring (a reply, a picture, a page read, a login). It only ends a wait that would never come
// true, so it is long: the suite runs under sanitizers beside many other tests, and a loaded
// machine may be many times slower. Waits that must see nothing happen keep their own short span.
constexpr int kEventWaitMs = 60000;
