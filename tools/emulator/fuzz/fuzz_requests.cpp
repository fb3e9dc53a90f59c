// Fuzz target: everything an emulated device reads from a client, the login exchange and the
// requests of a logged-in session.
#include "emulator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvadex::emu::Emulator::serveBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
