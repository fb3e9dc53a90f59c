/*
 * Writes record files, a short file header followed by frames back to back, and reads them by
 * index position. The writer appends the bytes it is given unchecked. The reader scans the file
 * once in open, parsing frame headers and skipping payloads; read, seekIndex and the time queries
 * then work from that index, so they need a successful open first.
 */
#include "recordfile.h"

#include <cerrno>
#include <cstring>

namespace orvadex::media {

RecordFileWriter::~RecordFileWriter() { close(); }

bool RecordFileWriter::open(const std::string &path, std::string *error)
{
    close();
    // "e": not handed to programs the console starts, which would keep a deleted file's room.
    m_file = std::fopen(path.c_str(), "wbe");
    if (!m_file) {
        if (error)
            *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[kRecordFileHeaderSize] = {};
    std::memcpy(header, kRecordFileMagic, 4);
    header[4] = 1; // version
    header[6] = uint8_t(kRecordFileHeaderSize);
    if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
        if (error)
            *error = "cannot write " + path;
        close();
        return false;
    }
    return true;
}

bool RecordFileWriter::write(const uint8_t *frame, size_t size)
{
    // A short write can leave part of a frame at the end; the reader's scan stops before it.
    return m_file && std::fwrite(frame, 1, size, m_file) == size;
}

bool RecordFileWriter::close()
{
    if (!m_file)
        return true;
    // fwrite buffers, so a full disk may show only here. The destructor drops this result; call
    // close directly when it matters.
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

RecordFileReader::~RecordFileReader() { close(); }

void RecordFileReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_index.clear();
}

bool RecordFileReader::open(const std::string &path, std::string *error)
{
    close();
    auto fail = [&](const std::string &text) {
        if (error)
            *error = text;
        close();
        return false;
    };
    m_file = std::fopen(path.c_str(), "rbe");
    if (!m_file)
        return fail("cannot open " + path);
    uint8_t header[kRecordFileHeaderSize];
    if (std::fread(header, 1, sizeof header, m_file) != sizeof header
        || std::memcmp(header, kRecordFileMagic, 4) != 0 || header[4] != 1)
        return fail("not a record file: " + path);
    std::fseek(m_file, 0, SEEK_END);
    // Seeking past the end can succeed, so the size is needed to notice a payload that runs beyond
    // it.
    const long fileSize = std::ftell(m_file);
    std::fseek(m_file, long(kRecordFileHeaderSize), SEEK_SET);
    long long offset = kRecordFileHeaderSize;
    for (;;) {
        uint8_t raw[kFrameHeaderSize];
        if (std::fread(raw, 1, sizeof raw, m_file) != sizeof raw)
            break;
        RecordIndexEntry entry;
        entry.offset = offset;
        // A damaged header ends the scan, but frames indexed before it stay usable.
        if (parseHeader(raw, sizeof raw, entry.header) != ParseStatus::Ok)
            break;
        if (std::fseek(m_file, long(entry.header.payloadSize), SEEK_CUR) != 0)
            break;
        // A payload cut short by a crash ends the index before that frame.
        const long pos = std::ftell(m_file);
        if (pos < 0 || pos > fileSize)
            break;
        offset = pos;
        // End markers get no entry, but the scan goes on past them.
        if (entry.header.kind != StreamKind::End)
            m_index.push_back(entry);
    }
    bool hasVideo = false;
    for (const RecordIndexEntry &e : m_index)
        hasVideo = hasVideo || e.header.kind == StreamKind::Video;
    if (!hasVideo)
        return fail("record file holds no video: " + path);
    return true;
}

bool RecordFileReader::read(size_t i, Frame &frame)
{
    if (!m_file || i >= m_index.size())
        return false;
    const RecordIndexEntry &e = m_index[i];
    if (std::fseek(m_file, long(e.offset + kFrameHeaderSize), SEEK_SET) != 0)
        return false;
    // The header comes from the index, so only the payload is read; if that fails, frame has
    // already been changed.
    frame.header = e.header;
    frame.payload.resize(e.header.payloadSize);
    return e.header.payloadSize == 0
           || std::fread(frame.payload.data(), 1, frame.payload.size(), m_file) == frame.payload.size();
}

int64_t RecordFileReader::firstTimestampUs() const
{
    return m_index.empty() ? 0 : m_index.front().header.timestampUs;
}

int64_t RecordFileReader::lastTimestampUs() const
{
    // Takes the highest time, not the last entry's, so frames stored out of time order do not
    // shorten the range.
    int64_t last = 0;
    for (const RecordIndexEntry &e : m_index)
        last = std::max(last, e.header.timestampUs);
    return last;
}

size_t RecordFileReader::seekIndex(int64_t timestampUs) const
{
    // The index size stands for no key frame found. With key frames at 10, 20 and 30 s, 25 gives
    // the one at 20 and 5 the one at 10; with none, 0 is returned.
    size_t found = m_index.size();
    for (size_t i = 0; i < m_index.size(); ++i) {
        const FrameHeader &h = m_index[i].header;
        if (h.kind != StreamKind::Video || !h.isKeyFrame())
            continue;
        if (found == m_index.size() || h.timestampUs <= timestampUs)
            found = i;
        if (h.timestampUs > timestampUs)
            break;
    }
    return found == m_index.size() ? 0 : found;
}

bool isRecordFile(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[4] = {};
    // Checks the magic alone, so open can still refuse the file, for instance over its version.
    const bool ok = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, kRecordFileMagic, 4) == 0;
    std::fclose(f);
    return ok;
}

} // namespace orvadex::media
