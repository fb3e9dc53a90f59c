// Fuzz target: the answers to record search and device-picture requests, and LAN-search
// datagrams, read as the network SDK reads them.
#include "protocol/mediareplies.h"
#include "protocol/wire.h"

#include <cstddef>
#include <cstdint>

using namespace orvadex::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    std::vector<QByteArray> entries, summaries;
    parseRecordQueryAnswer(input, 28, 12, 4096, &entries, &summaries);
    QByteArray jpeg;
    parseCaptureAnswer(input, 4u * 1024 * 1024 - 64, &jpeg);

    // A search hit carries the probe's nonce; the corpus uses sixteen 0x4E bytes and sender
    // 127.0.0.1. A short input is padded to a datagram's size so the record is reached too.
    static const QByteArray nonce(kNonceSize, '\x4E');
    DevSearchRecord record;
    parseSearchHit(input, nonce, "127.0.0.1", &record);
    const qsizetype full = kHeaderSize + kNonceSize + qsizetype(sizeof(DevSearchRecord));
    if (input.size() < full)
        parseSearchHit(input + QByteArray(full - input.size(), '\0'), nonce, "127.0.0.1", &record);
    return 0;
}
