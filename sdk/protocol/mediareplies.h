#pragma once
// Answers of the media requests and of LAN search, read through one bounded reader each so that
// the fuzz targets reach exactly what the SDK reads.
#include "records.h"

#include <QtCore/QByteArray>

#include <string>
#include <vector>

namespace orvadex::proto {

// Record search: a count and that many entries of entrySize bytes, then a count and that many
// summaries. False (and nothing handed out) for a cut answer or more than maxResults of either.
bool parseRecordQueryAnswer(const QByteArray &payload, size_t entrySize, size_t summarySize, uint32_t maxResults,
                            std::vector<QByteArray> *entries, std::vector<QByteArray> *summaries);

// Device picture: a length-prefixed JPEG of at most maxBytes; anything that is not a JPEG fails.
bool parseCaptureAnswer(const QByteArray &payload, size_t maxBytes, QByteArray *jpeg);

// One LAN-search datagram: exactly a SearchHit header, the probe's nonce and one record whose
// address is its sender's and whose channel count is 1 to 256.
bool parseSearchHit(const QByteArray &datagram, const QByteArray &nonce, const std::string &sender,
                    DevSearchRecord *record);

} // namespace orvadex::proto
