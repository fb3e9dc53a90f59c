#include "mediasource.h"

#include <media/recordfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace orvadex::play {

namespace {

constexpr const char *kStartTag = "orvadex-start-us=";

std::string avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

std::string lowerSuffix(const std::string &path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string s = path.substr(dot + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class RfSource : public MediaSource
{
public:
    bool open(const std::string &path, std::string *error) { return m_reader.open(path, error); }
    bool next(media::Frame &frame) override
    {
        if (m_pos >= m_reader.index().size())
            return false;
        if (!m_reader.read(m_pos++, frame)) {
            m_error = "record file read error";
            return false;
        }
        return true;
    }
    bool seek(int64_t t) override
    {
        m_pos = m_reader.seekIndex(t);
        return true;
    }
    int64_t startUs() const override { return m_reader.firstTimestampUs(); }
    int64_t endUs() const override { return m_reader.lastTimestampUs(); }

private:
    media::RecordFileReader m_reader;
    size_t m_pos = 0;
};

class AvSource : public MediaSource
{
public:
    ~AvSource() override
    {
        av_bsf_free(&m_bsf);
        av_packet_free(&m_packet);
        avformat_close_input(&m_fmt);
    }

    bool open(const std::string &path, std::string *error)
    {
        auto fail = [&](const std::string &text) {
            if (error)
                *error = text;
            return false;
        };
        int rc = avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr);
        if (rc < 0)
            return fail("cannot open " + path + ": " + avError(rc));
        rc = avformat_find_stream_info(m_fmt, nullptr);
        if (rc < 0)
            return fail("not a video file: " + path);
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return fail("file holds no video: " + path);
        AVStream *st = m_fmt->streams[m_stream];
        const AVCodecParameters *par = st->codecpar;
        if (par->codec_id == AV_CODEC_ID_H264)
            m_codec = media::Codec::H264;
        else if (par->codec_id == AV_CODEC_ID_MPEG4)
            m_codec = media::Codec::Mpeg4;
        else
            return fail("unsupported video codec in " + path);
        if (par->width <= 0 || par->height <= 0 || par->width > media::kMaxPictureSide
            || par->height > media::kMaxPictureSide)
            return fail("picture size out of range in " + path);
        m_width = par->width;
        m_height = par->height;
        // Packets become wire frames: H.264 in Annex-B form, MPEG-4 with its header repeated
        // in key frames, so each key frame decodes on its own.
        const AVBitStreamFilter *filter = av_bsf_get_by_name(m_codec == media::Codec::H264
                                                                 ? "h264_mp4toannexb"
                                                                 : "dump_extra");
        if (!filter || av_bsf_alloc(filter, &m_bsf) < 0)
            return fail("cannot prepare the stream filter");
        avcodec_parameters_copy(m_bsf->par_in, par);
        m_bsf->time_base_in = st->time_base;
        if (av_bsf_init(m_bsf) < 0)
            return fail("cannot prepare the stream filter");
        m_packet = av_packet_alloc();

        m_start = 0;
        if (const AVDictionaryEntry *e = av_dict_get(m_fmt->metadata, "comment", nullptr, 0)) {
            const char *tag = std::strstr(e->value, kStartTag);
            if (tag)
                m_start = std::strtoll(tag + std::strlen(kStartTag), nullptr, 10);
        }
        m_firstPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        int64_t duration = 0;
        if (st->duration != AV_NOPTS_VALUE)
            duration = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000});
        else if (m_fmt->duration != AV_NOPTS_VALUE)
            duration = av_rescale_q(m_fmt->duration, AV_TIME_BASE_Q, AVRational{1, 1000000});
        // The last frame starts one frame before the end of the stream.
        AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            m_fpsMilli = uint32_t(av_q2d(rate) * 1000.0);
            duration -= av_rescale_q(1, av_inv_q(rate), AVRational{1, 1000000});
        }
        m_end = m_start + std::max<int64_t>(0, duration);
        return true;
    }

    bool next(media::Frame &frame) override
    {
        for (;;) {
            int rc = av_bsf_receive_packet(m_bsf, m_packet);
            if (rc == 0) {
                const bool ok = toFrame(frame);
                av_packet_unref(m_packet);
                if (ok)
                    return true;
                continue;
            }
            if (rc == AVERROR_EOF)
                return false;
            if (rc != AVERROR(EAGAIN)) {
                m_error = "stream filter failed: " + avError(rc);
                return false;
            }
            rc = av_read_frame(m_fmt, m_packet);
            if (rc == AVERROR_EOF) {
                av_bsf_send_packet(m_bsf, nullptr);
                continue;
            }
            if (rc < 0) {
                m_error = "read error: " + avError(rc);
                return false;
            }
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet);
                continue;
            }
            rc = av_bsf_send_packet(m_bsf, m_packet);
            av_packet_unref(m_packet);
            if (rc < 0) {
                m_error = "stream filter failed: " + avError(rc);
                return false;
            }
        }
    }

    bool seek(int64_t t) override
    {
        AVStream *st = m_fmt->streams[m_stream];
        const int64_t pts = m_firstPts + av_rescale_q(std::max<int64_t>(0, t - m_start),
                                                      AVRational{1, 1000000}, st->time_base);
        const int rc = av_seek_frame(m_fmt, m_stream, pts, AVSEEK_FLAG_BACKWARD);
        av_bsf_flush(m_bsf);
        if (rc < 0) {
            m_error = "seek failed: " + avError(rc);
            return false;
        }
        return true;
    }

    int64_t startUs() const override { return m_start; }
    int64_t endUs() const override { return m_end; }

private:
    bool toFrame(media::Frame &frame)
    {
        if (m_packet->size <= 0 || uint32_t(m_packet->size) > media::kMaxPayloadSize)
            return false;
        AVStream *st = m_fmt->streams[m_stream];
        int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = m_firstPts;
        frame.header = media::FrameHeader{};
        frame.header.kind = media::StreamKind::Video;
        frame.header.codec = m_codec;
        frame.header.flags = (m_packet->flags & AV_PKT_FLAG_KEY) ? media::KeyFrame : 0;
        frame.header.width = uint16_t(m_width);
        frame.header.height = uint16_t(m_height);
        frame.header.sampleRate = m_fpsMilli;
        frame.header.timestampUs = m_start + av_rescale_q(pts - m_firstPts, st->time_base,
                                                          AVRational{1, 1000000});
        frame.header.payloadSize = uint32_t(m_packet->size);
        frame.payload.assign(m_packet->data, m_packet->data + m_packet->size);
        return true;
    }

    AVFormatContext *m_fmt = nullptr;
    AVBSFContext *m_bsf = nullptr;
    AVPacket *m_packet = nullptr;
    int m_stream = -1;
    media::Codec m_codec = media::Codec::None;
    int m_width = 0, m_height = 0;
    uint32_t m_fpsMilli = 0;
    int64_t m_start = 0, m_end = 0, m_firstPts = 0;
};

class PlaylistSource : public MediaSource
{
public:
    std::vector<std::unique_ptr<MediaSource>> parts;
    // Added to each part's own times: the list's time line (a part recorded in the second pass
    // of an hour the clock repeated is placed after the first).
    std::vector<int64_t> shifts;
    size_t current = 0;

    int64_t shiftOf(size_t i) const { return i < shifts.size() ? shifts[i] : 0; }
    int64_t partStartUs(size_t i) const { return parts[i]->startUs() + shiftOf(i); }

    bool next(media::Frame &frame) override
    {
        while (current < parts.size()) {
            if (parts[current]->next(frame)) {
                frame.timeShiftUs = shiftOf(current);
                frame.header.timestampUs += frame.timeShiftUs;
                return true;
            }
            if (!parts[current]->error().empty()) {
                m_error = parts[current]->error();
                return false;
            }
            if (++current < parts.size())
                parts[current]->seek(parts[current]->startUs());
        }
        return false;
    }
    bool seek(int64_t t) override
    {
        current = 0;
        for (size_t i = 0; i < parts.size(); ++i)
            if (partStartUs(i) <= t)
                current = i;
        return parts[current]->seek(t - shiftOf(current));
    }
    int64_t startUs() const override { return partStartUs(0); }
    int64_t endUs() const override { return parts.back()->endUs() + shiftOf(parts.size() - 1); }
};

// --- writers -------------------------------------------------------------------------------

// The system's error number inside an FFmpeg result, 0 for FFmpeg's own errors.
int systemErrorOf(int rc)
{
    return rc < 0 && rc > -4096 ? -rc : 0;
}

// Disk space held past the end of a record file, taken before the bytes that need it are
// written. A disk that fills refuses the reservation instead of a write in the middle of a frame,
// fragment or index, so the writer stops at a whole frame with room left for its trailer.
class Headroom
{
public:
    ~Headroom() { release(); }

    void open(const std::string &path) { m_fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }

    // 0 when the file may grow to `end` bytes; ENOSPC or EDQUOT when the disk has no room for
    // them. File systems that cannot reserve take the writes as they come (0).
    int reserve(int64_t end)
    {
        if (m_fd < 0 || m_unsupported || end <= m_reservedTo)
            return 0;
        // Ahead in steps, so a fast stream does not ask for every frame; the exact need when the
        // disk is too full for a step.
        if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_reservedTo, end + kStep - m_reservedTo) == 0) {
            m_reservedTo = end + kStep;
            return 0;
        }
        if (errno != ENOSPC && errno != EDQUOT) {
            m_unsupported = true;
            return 0;
        }
        if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_reservedTo, end - m_reservedTo) == 0) {
            m_reservedTo = end;
            return 0;
        }
        if (errno != ENOSPC && errno != EDQUOT) {
            m_unsupported = true;
            return 0;
        }
        return errno;
    }

    // Gives the space past the file's end back once the file is complete.
    void release()
    {
        if (m_fd < 0)
            return;
        struct stat st {};
        // Past the last page held too: a hole ending inside a page leaves that page allocated.
        if (m_reservedTo > 0 && ::fstat(m_fd, &st) == 0 && m_reservedTo > st.st_size)
            ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                        m_reservedTo - st.st_size + kPage);
        ::close(m_fd);
        m_fd = -1;
        m_reservedTo = 0;
    }

private:
    static constexpr int64_t kStep = 256 * 1024;
    static constexpr int64_t kPage = 64 * 1024; // the largest page a file system allocates in
    int m_fd = -1;
    int64_t m_reservedTo = 0;
    bool m_unsupported = false;
};

// Room a trailer may need beyond its index entries (header fields rewritten, the last buffers).
constexpr int64_t kTrailerSlack = 16 * 1024;

class RfWriter : public RecordWriter
{
public:
    bool open(const std::string &path, std::string *error)
    {
        m_path = path;
        if (!m_file.open(path, error))
            return false;
        m_headroom.open(path);
        return true;
    }
    bool write(const media::Frame &frame) override
    {
        if (!m_started) {
            if (frame.header.kind != media::StreamKind::Video || !frame.header.isKeyFrame())
                return true;
        }
        const int64_t size = int64_t(media::kFrameHeaderSize + frame.payload.size());
        if (const int refused = m_headroom.reserve(m_whole + size)) {
            failed("write error", refused);
            m_endsWhole = true;
            return false;
        }
        if (!m_started) {
            m_started = true;
            m_first = frame.header.timestampUs;
        }
        m_last = std::max(m_last, frame.header.timestampUs);
        media::FrameHeader h = frame.header;
        h.payloadSize = uint32_t(frame.payload.size());
        uint8_t raw[media::kFrameHeaderSize];
        media::writeHeader(h, raw);
        errno = 0;
        if (!m_file.write(raw, sizeof raw)
            || (!frame.payload.empty() && !m_file.write(frame.payload.data(), frame.payload.size()))) {
            failed("write error", errno);
            return false;
        }
        m_whole += size;
        return true;
    }
    bool close() override
    {
        if (!m_file.isOpen())
            return m_closedWhole;
        errno = 0;
        const bool closed = m_file.close();
        const int closeError = errno;
        // A write the disk refused midway leaves part of a frame behind, and perhaps not all of
        // the frames buffered before it: the file ends at the last whole frame on the disk.
        if (!m_endsWhole && !m_error.empty())
            cutAfterLastWholeFrame();
        m_headroom.release();
        m_closedWhole = closed && (m_error.empty() || m_endsWhole);
        if (!closed && m_error.empty())
            failed("the file cannot be completed", closeError);
        return m_closedWhole;
    }

private:
    void cutAfterLastWholeFrame()
    {
        media::RecordFileReader reader;
        int64_t end = int64_t(media::kRecordFileHeaderSize);
        if (reader.open(m_path) && !reader.index().empty()) {
            const media::RecordIndexEntry &last = reader.index().back();
            end = last.offset + int64_t(media::kFrameHeaderSize) + last.header.payloadSize;
        }
        reader.close();
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0 && st.st_size > end)
            (void)::truncate(m_path.c_str(), end);
    }

    media::RecordFileWriter m_file;
    Headroom m_headroom;
    int64_t m_whole = int64_t(media::kRecordFileHeaderSize); // bytes of whole frames taken
    bool m_endsWhole = false;   // a full disk refused a frame before any of it was written
    bool m_closedWhole = false;
};

// Bytes of a key frame that set the decoder up: H.264 parameter sets, the MPEG-4 headers
// before the first picture.
std::vector<uint8_t> codecHeaders(const media::Frame &frame)
{
    const std::vector<uint8_t> &p = frame.payload;
    std::vector<uint8_t> out;
    if (frame.header.codec == media::Codec::Mpeg4) {
        for (size_t i = 0; i + 3 < p.size(); ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6)
                return std::vector<uint8_t>(p.begin(), p.begin() + long(i));
        return out;
    }
    // H.264: copy the SPS (7) and PPS (8) units with their start codes.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= p.size(); ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1)
            starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k] + 3;
        size_t end = k + 1 < starts.size() ? starts[k + 1] : p.size();
        while (end > begin && p[end - 1] == 0)
            --end; // the zero of a four-byte start code belongs to the next unit
        if (begin >= p.size())
            continue;
        const int type = p[begin] & 0x1F;
        if (type == 7 || type == 8) {
            static const uint8_t sc[4] = {0, 0, 0, 1};
            out.insert(out.end(), sc, sc + 4);
            out.insert(out.end(), p.begin() + long(begin), p.begin() + long(end));
        }
    }
    return out;
}

class AvWriter : public RecordWriter
{
public:
    ~AvWriter() override { close(); }

    bool open(const std::string &path, RecordKind kind, std::string *error)
    {
        m_path = path;
        m_kind = kind;
        // Create the file now so a bad path is reported at the start, not at the first frame.
        std::FILE *probe = std::fopen(path.c_str(), "wb");
        if (!probe) {
            if (error)
                *error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        std::fclose(probe);
        m_headroom.open(path);
        m_packet = av_packet_alloc();
        return m_packet != nullptr;
    }

    bool write(const media::Frame &frame) override
    {
        if (frame.header.kind != media::StreamKind::Video)
            return true; // audio is not kept in MP4/AVI files
        if (!m_fmt) {
            if (!frame.header.isKeyFrame())
                return true;
            // Opening the container empties the file: room is held only after it.
            if (!begin(frame))
                return false;
        }
        if (frame.header.codec != m_codec)
            return true;
        if (const int refused = m_headroom.reserve(bytesNeeded(frame))) {
            failed("write error", refused);
            m_endsWhole = true;
            return false;
        }
        m_last = std::max(m_last, frame.header.timestampUs);
        AVStream *st = m_fmt->streams[0];
        int64_t pts;
        if (m_kind == RecordKind::Avi) {
            pts = (frame.header.timestampUs - m_first) * m_fps / 1000000;
            if (pts <= m_lastPts)
                pts = m_lastPts + 1;
        } else {
            pts = av_rescale_q(frame.header.timestampUs - m_first, AVRational{1, 1000000}, st->time_base);
            if (pts <= m_lastPts)
                pts = m_lastPts + 1;
        }
        m_lastPts = pts;
        av_packet_unref(m_packet);
        if (av_new_packet(m_packet, int(frame.payload.size())) < 0) {
            m_error = "out of memory";
            return false;
        }
        std::memcpy(m_packet->data, frame.payload.data(), frame.payload.size());
        m_packet->pts = m_packet->dts = pts;
        m_packet->stream_index = 0;
        if (frame.header.isKeyFrame())
            m_packet->flags |= AV_PKT_FLAG_KEY;
        const int rc = av_write_frame(m_fmt, m_packet);
        if (rc < 0) {
            failed("write error", systemErrorOf(rc));
            return false;
        }
        ++m_frames;
        // A key frame closes the MP4 fragment before it: on disk now, it survives a crash.
        if (m_kind == RecordKind::Mp4 && frame.header.isKeyFrame()) {
            avio_flush(m_fmt->pb);
            if (m_fmt->pb->error == 0)
                m_wholeBytes = avio_tell(m_fmt->pb);
            m_pending = 0;
            m_pendingFrames = 0;
            ++m_fragments;
        }
        m_pending += int64_t(frame.payload.size());
        ++m_pendingFrames;
        return true;
    }

    bool close() override
    {
        if (!m_fmt) {
            av_packet_free(&m_packet);
            m_headroom.release();
            return true;
        }
        // A fragmented MP4's trailer answers the size of its fragment index: success too. A frame
        // the full disk refused was never handed to the muxer, and the room held for the trailer
        // completes the file. A file whose header or frames could not be written gets no
        // trailer: the muxer's state is broken then; an MP4 still ends at its last whole fragment.
        const bool whole = m_started && (m_endsWhole || (m_systemError == 0 && m_error.empty()));
        int rc = whole ? av_write_trailer(m_fmt) : AVERROR(EIO);
        bool ok = rc >= 0;
        if (m_fmt->pb) {
            const int closed = avio_closep(&m_fmt->pb);
            if (ok && closed < 0)
                rc = closed;
            ok = closed == 0 && ok;
        }
        if (!whole && m_kind == RecordKind::Mp4 && m_wholeBytes > 0) {
            struct stat st {};
            if (::stat(m_path.c_str(), &st) == 0 && st.st_size > m_wholeBytes)
                (void)::truncate(m_path.c_str(), m_wholeBytes);
        }
        m_headroom.release();
        if (!ok && m_error.empty())
            failed("the file cannot be completed", systemErrorOf(rc));
        avformat_free_context(m_fmt);
        m_fmt = nullptr;
        av_packet_free(&m_packet);
        return ok;
    }

private:
    // Where the file may end once this frame and the trailer are written: an AVI frame goes to
    // the disk at once and adds an index entry; an MP4 frame waits in its fragment, which the
    // next key frame or the trailer writes with its table, and the trailer adds the fragment
    // index.
    int64_t bytesNeeded(const media::Frame &frame) const
    {
        const int64_t payload = int64_t(frame.payload.size());
        const int64_t written = m_fmt->pb ? avio_tell(m_fmt->pb) : kHeaderRoom;
        if (m_kind == RecordKind::Avi)
            return written + 8 + payload + 1 + 16 * (m_frames + 1) + kTrailerSlack;
        return written + m_pending + payload + 64 * (m_pendingFrames + 1) + 32 * (m_fragments + 1)
               + kTrailerSlack;
    }

    bool begin(const media::Frame &frame)
    {
        const std::vector<uint8_t> headers = codecHeaders(frame);
        if (headers.empty()) {
            m_error = "key frame without codec headers";
            return false;
        }
        const char *format = m_kind == RecordKind::Avi ? "avi" : "mp4";
        int rc = avformat_alloc_output_context2(&m_fmt, nullptr, format, m_path.c_str());
        if (rc < 0 || !m_fmt) {
            m_error = "cannot create the container: " + avError(rc);
            return false;
        }
        AVStream *st = avformat_new_stream(m_fmt, nullptr);
        if (!st) {
            m_error = "out of memory";
            return false;
        }
        m_codec = frame.header.codec;
        m_fps = frame.header.sampleRate >= 1000 ? int(frame.header.sampleRate / 1000) : 25;
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->codec_id = m_codec == media::Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
        st->codecpar->width = frame.header.width;
        st->codecpar->height = frame.header.height;
        st->codecpar->extradata = static_cast<uint8_t *>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(st->codecpar->extradata, headers.data(), headers.size());
        st->codecpar->extradata_size = int(headers.size());
        st->time_base = m_kind == RecordKind::Avi ? AVRational{1, m_fps} : AVRational{1, 90000};
        st->avg_frame_rate = AVRational{m_fps, 1};
        m_first = frame.header.timestampUs;
        const std::string tag = kStartTag + std::to_string(m_first);
        av_dict_set(&m_fmt->metadata, "comment", tag.c_str(), 0);
        rc = avio_open(&m_fmt->pb, m_path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            failed("cannot create " + m_path, systemErrorOf(rc));
            return false;
        }
        // MP4 is written in fragments, one per key frame, each with its own index: a file cut
        // by a crash or a power loss plays up to its last whole fragment, where a single index
        // written at the close would be missing ("moov atom not found").
        AVDictionary *options = nullptr;
        if (m_kind == RecordKind::Mp4)
            av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        rc = avformat_write_header(m_fmt, &options);
        av_dict_free(&options);
        if (rc < 0) {
            failed("cannot write the file header", systemErrorOf(rc));
            return false;
        }
        m_started = true;
        return true;
    }

    static constexpr int64_t kHeaderRoom = 4096;
    RecordKind m_kind = RecordKind::Mp4;
    AVFormatContext *m_fmt = nullptr;
    AVPacket *m_packet = nullptr;
    media::Codec m_codec = media::Codec::None;
    int m_fps = 25;
    int64_t m_lastPts = -1;
    Headroom m_headroom;
    int64_t m_frames = 0;         // written into the file
    int64_t m_fragments = 0;      // MP4 fragments begun
    int64_t m_pending = 0;        // payload bytes of the MP4 fragment not written yet
    int64_t m_pendingFrames = 0;
    int64_t m_wholeBytes = 0;     // the MP4 up to its last fragment on the disk
    bool m_endsWhole = false;     // a full disk refused a frame before the muxer had any of it
};

} // namespace

void RecordWriter::failed(const std::string &what, int systemError)
{
    m_systemError = systemError;
    m_error = systemError ? what + ": " + std::strerror(systemError) : what;
}

std::unique_ptr<MediaSource> openMediaSource(const std::string &path, std::string *error)
{
    if (media::isRecordFile(path)) {
        auto rf = std::make_unique<RfSource>();
        if (!rf->open(path, error))
            return nullptr;
        return rf;
    }
    auto av = std::make_unique<AvSource>();
    if (!av->open(path, error))
        return nullptr;
    return av;
}

std::unique_ptr<MediaSource> openMediaPlaylist(const std::vector<std::string> &paths, std::string *error)
{
    return openMediaPlaylist(paths, std::vector<int64_t>(paths.size(), 0), error);
}

std::unique_ptr<MediaSource> openMediaPlaylist(const std::vector<std::string> &paths,
                                               const std::vector<int64_t> &shiftsUs, std::string *error)
{
    if (paths.empty() || shiftsUs.size() != paths.size()) {
        if (error)
            *error = paths.empty() ? "empty file list" : "one time shift per file";
        return nullptr;
    }
    std::vector<std::pair<std::unique_ptr<MediaSource>, int64_t>> parts;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto part = openMediaSource(paths[i], error);
        if (!part)
            return nullptr;
        parts.emplace_back(std::move(part), shiftsUs[i]);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) {
        return a.first->startUs() + a.second < b.first->startUs() + b.second;
    });
    auto list = std::make_unique<PlaylistSource>();
    for (auto &[part, shift] : parts) {
        list->parts.push_back(std::move(part));
        list->shifts.push_back(shift);
    }
    return list;
}

bool playableSpan(const std::string &path, int64_t *startUs, int64_t *endUs)
{
    std::string error;
    auto source = openMediaSource(path, &error);
    media::Frame first;
    if (!source || !source->next(first) || first.header.kind != media::StreamKind::Video
        || !first.header.isKeyFrame())
        return false;
    if (startUs)
        *startUs = source->startUs();
    if (endUs)
        *endUs = source->endUs();
    return true;
}

std::unique_ptr<RecordWriter> createRecordWriter(const std::string &path, RecordKind kind,
                                                 std::string *error)
{
    if (kind == RecordKind::ByName) {
        const std::string suffix = lowerSuffix(path);
        kind = suffix == "mp4" ? RecordKind::Mp4 : suffix == "avi" ? RecordKind::Avi : RecordKind::Own;
    }
    if (kind == RecordKind::Own) {
        auto w = std::make_unique<RfWriter>();
        if (!w->open(path, error))
            return nullptr;
        return w;
    }
    if (kind != RecordKind::Avi && kind != RecordKind::Mp4) {
        if (error)
            *error = "unknown record file kind";
        return nullptr;
    }
    auto w = std::make_unique<AvWriter>();
    if (!w->open(path, kind, error))
        return nullptr;
    return w;
}

} // namespace orvadex::play
