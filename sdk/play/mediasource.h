#pragma once

#include <media/mediaframe.h>

#include <memory>
#include <string>
#include <vector>

// Reading and writing record files on the PC: the project's own ".rf" container and, through
// libavformat, MP4 and AVI. Every file keeps the absolute times of its frames (microseconds
// since 1970), so a file plays on the same time line it was recorded on.
namespace orvadex::play {

class MediaSource
{
public:
    virtual ~MediaSource() = default;
    // Next frame in file order; false at the end or on a read error (error() is then set).
    virtual bool next(media::Frame &frame) = 0;
    // Positions at the last key frame at or before the time.
    virtual bool seek(int64_t timestampUs) = 0;
    virtual int64_t startUs() const = 0;
    virtual int64_t endUs() const = 0;
    std::string error() const { return m_error; }

protected:
    std::string m_error;
};

std::unique_ptr<MediaSource> openMediaSource(const std::string &path, std::string *error);
// Several files played one after the other as one time line.
std::unique_ptr<MediaSource> openMediaPlaylist(const std::vector<std::string> &paths, std::string *error);
// The same with each file's times moved by its shift (microseconds), the list ordered by them.
std::unique_ptr<MediaSource> openMediaPlaylist(const std::vector<std::string> &paths,
                                               const std::vector<int64_t> &shiftsUs, std::string *error);

enum class RecordKind { ByName = 0, Own = 1, Avi = 2, Mp4 = 4 };

class RecordWriter
{
public:
    virtual ~RecordWriter() = default;
    // Frames before the first video key frame are skipped (a file must start decodable). A disk
    // without room for the frame refuses it with ENOSPC before anything of it is written: the
    // file still ends at a whole frame, and close() completes it.
    virtual bool write(const media::Frame &frame) = 0;
    // True when the file is complete and plays: also after a full disk refused a frame.
    virtual bool close() = 0;
    const std::string &path() const { return m_path; }
    int64_t firstUs() const { return m_first; }
    int64_t lastUs() const { return m_last; }
    bool started() const { return m_started; }
    std::string error() const { return m_error; }
    // The system's error number of a failed write or close (ENOSPC for a full disk), else 0.
    int systemError() const { return m_systemError; }

protected:
    // Keeps the reason of a failed write or close: the text names the system's error.
    void failed(const std::string &what, int systemError);

    std::string m_path;
    bool m_started = false;
    int64_t m_first = 0;
    int64_t m_last = 0;
    std::string m_error;
    int m_systemError = 0;
};

// The span of a record file that plays: true when it opens and its first frame is a video key
// frame. A file cut short by a crash or a full disk plays up to its last whole frame or fragment.
bool playableSpan(const std::string &path, int64_t *startUs, int64_t *endUs);

std::unique_ptr<RecordWriter> createRecordWriter(const std::string &path, RecordKind kind,
                                                 std::string *error);

} // namespace orvadex::play
