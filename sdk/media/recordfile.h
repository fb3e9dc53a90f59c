#pragma once

#include "mediaframe.h"

#include <cstdio>
#include <string>
#include <vector>

// The project's own record container (".rf"): a 16-byte file header followed by wire frames
// back to back. Written by local recording and downloads, read by file playback.
namespace orvadex::media {

constexpr char kRecordFileMagic[4] = {'O', 'V', 'R', 'F'};
constexpr size_t kRecordFileHeaderSize = 16;

class RecordFileWriter
{
public:
    ~RecordFileWriter();
    bool open(const std::string &path, std::string *error = nullptr);
    // Appends one complete wire frame.
    bool write(const uint8_t *frame, size_t size);
    bool close();
    bool isOpen() const { return m_file != nullptr; }

private:
    std::FILE *m_file = nullptr;
};

struct RecordIndexEntry
{
    long long offset = 0;     // of the frame header
    FrameHeader header;
};

class RecordFileReader
{
public:
    ~RecordFileReader();
    // Opens and indexes the file; a damaged tail ends the index at the last whole frame.
    bool open(const std::string &path, std::string *error = nullptr);
    void close();
    const std::vector<RecordIndexEntry> &index() const { return m_index; }
    // Reads frame i of the index.
    bool read(size_t i, Frame &frame);
    int64_t firstTimestampUs() const;
    int64_t lastTimestampUs() const;
    // Index of the last video key frame at or before the time (or the first key frame).
    size_t seekIndex(int64_t timestampUs) const;

private:
    std::FILE *m_file = nullptr;
    std::vector<RecordIndexEntry> m_index;
};

bool isRecordFile(const std::string &path);

} // namespace orvadex::media
