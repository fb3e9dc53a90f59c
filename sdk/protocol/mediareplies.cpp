/*
 * Turns the raw payloads and datagrams a device sends into values the SDK can hand on, rejecting
 * the whole answer when a bound, a count or an identity check fails. Each parser works on local
 * copies and writes its results only at the end; the record query also empties both lists at the
 * start.
 */
#include "mediareplies.h"

#include "bytes.h"
#include "wire.h"

namespace orvadex::proto {

bool parseRecordQueryAnswer(const QByteArray &payload, size_t entrySize, size_t summarySize, uint32_t maxResults,
                            std::vector<QByteArray> *entries, std::vector<QByteArray> *summaries)
{
    entries->clear();
    summaries->clear();
    ByteReader rd(payload);
    const uint32_t entryCount = rd.u32();
    // The count is checked against the bytes left before any entry is read: 3 entries of 100 bytes
    // need 300 remaining, so an inflated count fails before the loop.
    if (!rd.ok() || entryCount > maxResults || entryCount * entrySize > rd.remaining())
        return false;
    std::vector<QByteArray> e;
    for (uint32_t i = 0; i < entryCount; ++i)
        e.push_back(rd.bytes(entrySize));
    const uint32_t summaryCount = rd.u32();
    if (!rd.ok() || summaryCount > maxResults || summaryCount * summarySize > rd.remaining())
        return false;
    std::vector<QByteArray> s;
    for (uint32_t i = 0; i < summaryCount; ++i)
        s.push_back(rd.bytes(summarySize));
    if (!rd.ok())
        return false; // a cut answer hands out nothing
    *entries = std::move(e);
    *summaries = std::move(s);
    return true;
}

bool parseCaptureAnswer(const QByteArray &payload, size_t maxBytes, QByteArray *jpeg)
{
    ByteReader rd(payload);
    const QByteArray picture = rd.blob(maxBytes);
    // Only a JPEG is saved: whatever else a device sends is not written as a picture.
    if (!rd.ok() || picture.size() < 4 || !picture.startsWith("\xFF\xD8\xFF"))
        return false;
    *jpeg = picture;
    return true;
}

bool parseSearchHit(const QByteArray &datagram, const QByteArray &nonce, const std::string &sender,
                    DevSearchRecord *record)
{
    // The exact size keeps the header, nonce and record reads below inside the datagram.
    if (datagram.size() != kHeaderSize + kNonceSize + qsizetype(sizeof(DevSearchRecord)))
        return false;
    const auto hdr = decodeHeader(datagram.left(kHeaderSize));
    // The header's length counts the nonce and the record, but not the header itself.
    if (!hdr || hdr->type != uint16_t(Msg::SearchHit) || hdr->length != uint32_t(datagram.size() - kHeaderSize))
        return false;
    if (datagram.mid(kHeaderSize, kNonceSize) != nonce)
        return false;
    DevSearchRecord r;
    std::memcpy(r.bytes, datagram.constData() + kHeaderSize + kNonceSize, sizeof r.bytes);
    namespace s = orvadex::rec::search;
    // The addresses are compared as text, so sender must be written in the record's notation.
    if (orvadex::rec::textAt(r.bytes, s::Address, s::AddressWidth) != sender)
        return false; // a host may only announce itself
    const uint32_t channels = orvadex::rec::u32At(r.bytes, s::ChannelCount);
    if (channels == 0 || channels > 256)
        return false;
    *record = r;
    return true;
}

} // namespace orvadex::proto
