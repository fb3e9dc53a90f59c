#pragma once

namespace orvadex::play {

// FFmpeg's own lines (decoder complaints, muxer notes) go to the logging category
// "orvadex.ffmpeg" instead of standard error. Only its critical lines show unless asked for,
// e.g. QT_LOGGING_RULES="orvadex.ffmpeg.warning=true" (errors) or "orvadex.ffmpeg.*=true".
// Installed once per process; calling it again does nothing.
void routeFfmpegLog();

} // namespace orvadex::play
