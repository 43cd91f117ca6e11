// The video writer of fourfall-headless --video, on FFmpeg's libavformat
// and libavcodec. Frames lie on a grid of 60 a second of virtual time; frame
// k shows the picture as it stands once the clock has passed k / 60 s (as
// --max-ms ends a run there), scaled by a whole number. A frame is encoded
// only where the picture changed and shown until the next, unless every
// frame is asked for. The sound is the speaker's square wave at 48 kHz,
// each change at its own sample.
//
// Encoder settings, chosen for speed and memory:
// - VP9 (libvpx-vp9): deadline realtime, cpu-used 8, lag-in-frames 0 (no
//   look-ahead), row-mt with 4 threads and 4 tile columns, constant quality
//   (crf 32); lossless: lossless 1 in gbrp (RGB 4:4:4).
// - H.264 (libx264): preset veryfast, tune zerolatency (no look-ahead, no
//   B-frames), crf 23, 4 threads; yuv420p, BT.709 limited range.
// - Opus (libopus): 64 kbit/s mono, compression level 5. AAC (FFmpeg's):
//   96 kbit/s mono, the fast coder.
// - A key frame at least every 5 s of video, so that players can seek.
#include "platform/headless/video.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/backend.h"
#include "platform/data_folder.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/headless/sound_track.h"
#include "platform/recording.h"

namespace {

constexpr int64_t kFramesPerSecond = 60;
constexpr int64_t kSamplesPerFrame = kTrackRate / kFramesPerSecond;  // 800
constexpr int64_t kKeyFrameFrames = 5 * kFramesPerSecond;
constexpr int64_t kTailUs = 1000000;  // the video goes on a second past the replay's end
constexpr int kEncoderThreads = 4;

// The virtual time of frame k: k / 60 s, rounded down to the microsecond.
int64_t FrameUs(int64_t k) { return k * 50000 / 3; }
// The frame nearest to us.
int64_t FrameNear(int64_t us) { return (us * 3 + 25000) / 50000; }

const char* gProgram = "fourfall-headless";
VideoOptions gOptions;  // out as given, for messages
std::string gPath;      // out from the folder the run started in
bool gMp4 = false;

// The file: written under gTemp in OUT's folder, renamed to OUT at the end.
std::string gTemp;
int gFd = -1;
int gWriteErrno = 0;  // the first write that failed
bool gDone = false;

AVFormatContext* gMux = nullptr;
AVCodecContext* gVideo = nullptr;
AVCodecContext* gAudio = nullptr;
AVStream* gVideoStream = nullptr;
AVStream* gAudioStream = nullptr;
AVFrame* gPicture = nullptr;
AVFrame* gSound = nullptr;
AVPacket* gPacket = nullptr;

// Frames: from gFirst (the --from cut) to gEnd (not written: the --to cut).
int64_t gFirst = 0;
int64_t gEnd = INT64_MAX;
int64_t gNext = 0;                 // the next frame to see
int64_t gLastWritten = -1;         // the last frame encoded
int64_t gLastKey = INT64_MIN / 2;  // the last key frame
std::vector<uint8_t> gShown;       // the picture of the last frame encoded
uint32_t gShownPalette[16];
uint64_t gShownVersion = 0;
bool gHaveShown = false;

// Sound: the track from virtual time 0; samples before the cut are dropped.
SoundTrack gTrack;
std::vector<int16_t> gPcm;  // the encoder frame being filled
int64_t gPcmFrom = 0;       // the track sample of gPcm[0]: from the cut's on
int64_t gFirstSample = 0;

// Progress on a terminal.
bool gProgress = false;
int64_t gExpectedEndUs = 0;
double gStartWall = 0, gLastPrint = 0;

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void RemoveTemp() {
    if (gTemp.empty()) return;
    RemoveOnReplaySignal(nullptr);
    ::unlink(gTemp.c_str());
    gTemp.clear();
}

// Every exit before the video is complete leaves no file behind.
void RemoveTempAtExit() {
    if (!gDone) RemoveTemp();
}

[[noreturn]] void Fail(const std::string& why) {
    if (gProgress) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%s: %s\n", gProgram, why.c_str());
    RemoveTemp();
    std::exit(1);
}

[[noreturn]] void FailWrite(int code) {
    const int err = gWriteErrno ? gWriteErrno : (code == AVERROR(ENOSPC) ? ENOSPC : 0);
    Fail("cannot write " + gOptions.out + ": " + (err ? std::strerror(err) : AvError(code)));
}

// --- The file, through the program's own descriptor ------------------------

struct FdReader {
    int64_t at = 0;
};

int WriteToFile(void*, uint8_t* buffer, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(gFd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!gWriteErrno) gWriteErrno = n < 0 ? errno : ENOSPC;
            return AVERROR(gWriteErrno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t SeekFile(void*, int64_t offset, int whence) {
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(gFd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(gFd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

int ReadFromFile(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<FdReader*>(opaque);
    const ssize_t n = ::pread(gFd, buffer, static_cast<size_t>(size), reader->at);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    reader->at += n;
    return static_cast<int>(n);
}

int64_t SeekReader(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<FdReader*>(opaque);
    struct stat st {};
    if (::fstat(gFd, &st) != 0) return AVERROR(errno);
    if (whence & AVSEEK_SIZE) return st.st_size;
    whence &= ~AVSEEK_FORCE;
    const int64_t base = whence == SEEK_CUR ? reader->at : whence == SEEK_END ? st.st_size : 0;
    reader->at = base + offset;
    return reader->at;
}

// The MP4 muxer reads its own file back to move the index to the front:
// it gets the same descriptor, never a path opened anew.
int OpenForMuxer(AVFormatContext*, AVIOContext** pb, const char*, int flags, AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    auto* buffer = static_cast<uint8_t*>(av_malloc(1 << 16));
    auto* reader = new FdReader;
    *pb = buffer ? avio_alloc_context(buffer, 1 << 16, 0, reader, ReadFromFile, nullptr, SeekReader)
                 : nullptr;
    if (!*pb) {
        av_free(buffer);
        delete reader;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int CloseForMuxer(AVFormatContext*, AVIOContext* pb) {
    delete static_cast<FdReader*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

// --- Encoding ---------------------------------------------------------------

void WritePackets(AVCodecContext* codec, AVStream* stream, bool video) {
    for (;;) {
        const int got = avcodec_receive_packet(codec, gPacket);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) Fail("the encoder failed: " + AvError(got));
        if (video) gPacket->duration = 1;  // a frame; the next frame's time ends it
        // WebM gives Opus's pre-skip as the track's codec delay, which players
        // take off every time of the track: this libavformat's muxer leaves
        // the packets' times as they are, so they are put that much later.
        if (!video && !gMp4) {
            gPacket->pts += codec->initial_padding;
            gPacket->dts += codec->initial_padding;
        }
        av_packet_rescale_ts(gPacket, codec->time_base, stream->time_base);
        gPacket->stream_index = stream->index;
        const int put = av_interleaved_write_frame(gMux, gPacket);
        if (put < 0) FailWrite(put);
    }
}

void Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, bool video) {
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) Fail("the encoder failed: " + AvError(sent));
    WritePackets(codec, stream, video);
}

// Y'CbCr of a colour, BT.709, limited range.
void ToYuv(uint32_t rgb, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const double r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    y = static_cast<uint8_t>(std::lround(16 + luma * 219 / 255));
    cb = static_cast<uint8_t>(std::lround(128 + (b - luma) / 1.8556 * 224 / 255));
    cr = static_cast<uint8_t>(std::lround(128 + (r - luma) / 1.5748 * 224 / 255));
}

// One row of the picture as S pixels a pixel, in one plane.
template <int S>
void WidenRow(const uint8_t* in, const uint8_t* value, uint8_t* out) {
    for (int x = 0; x < ScreenWidth; ++x) {
        const uint8_t v = value[in[x] & 15];
        for (int i = 0; i < S; ++i) out[x * S + i] = v;
    }
}

// Rows first..last of the shown picture into gPicture, each pixel as
// scale x scale.
void ConvertRows(int first, int last) {
    const int err = av_frame_make_writable(gPicture);
    if (err < 0) Fail("the encoder failed: " + AvError(err));
    const int s = static_cast<int>(gOptions.scale);
    const uint8_t* pixels = gShown.data();
    uint8_t value[3][16];  // for each colour: Y Cb Cr, or G B R
    for (int c = 0; c < 16; ++c) {
        const uint32_t rgb = gShownPalette[c];
        if (gOptions.lossless) {
            value[0][c] = static_cast<uint8_t>(rgb >> 8);
            value[1][c] = static_cast<uint8_t>(rgb);
            value[2][c] = static_cast<uint8_t>(rgb >> 16);
        } else {
            ToYuv(rgb, value[0][c], value[1][c], value[2][c]);
        }
    }
    // Full-size planes: all three in RGB, Y in Y'CbCr.
    const int planes = gOptions.lossless ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
        const int stride = gPicture->linesize[p];
        for (int y = first; y <= last; ++y) {
            uint8_t* row = gPicture->data[p] + static_cast<ptrdiff_t>(y) * s * stride;
            const uint8_t* in = pixels + y * ScreenWidth;
            switch (s) {
                case 1:
                    WidenRow<1>(in, value[p], row);
                    break;
                case 2:
                    WidenRow<2>(in, value[p], row);
                    break;
                case 3:
                    WidenRow<3>(in, value[p], row);
                    break;
                default:
                    WidenRow<4>(in, value[p], row);
                    break;
            }
            for (int r = 1; r < s; ++r) std::memcpy(row + r * stride, row, ScreenWidth * s);
        }
    }
    if (gOptions.lossless) return;
    // Chroma at half size: each sample the mean of the 2 x 2 pixels it
    // covers, which are one pixel of the picture at an even scale.
    const int width = ScreenWidth * s / 2;
    for (int p = 1; p < 3; ++p) {
        const int stride = gPicture->linesize[p];
        for (int y = first * s / 2; y <= ((last + 1) * s - 1) / 2; ++y) {
            const uint8_t* top = pixels + (2 * y / s) * ScreenWidth;
            const uint8_t* bottom = pixels + ((2 * y + 1) / s) * ScreenWidth;
            uint8_t* row = gPicture->data[p] + static_cast<ptrdiff_t>(y) * stride;
            if (s % 2 == 0) {
                for (int x = 0; x < width; ++x) row[x] = value[p][top[2 * x / s] & 15];
                continue;
            }
            for (int x = 0; x < width; ++x) {
                const int a = (2 * x) / s, b = (2 * x + 1) / s;
                const int sum = value[p][top[a] & 15] + value[p][top[b] & 15] +
                                value[p][bottom[a] & 15] + value[p][bottom[b] & 15];
                row[x] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
}

void EncodeFrame(int64_t k) {
    gPicture->pts = k - gFirst;
    gPicture->pict_type = AV_PICTURE_TYPE_NONE;
    if (k - gLastKey >= kKeyFrameFrames) {
        gPicture->pict_type = AV_PICTURE_TYPE_I;
        gLastKey = k;
    }
    Encode(gVideo, gVideoStream, gPicture, true);
    gLastWritten = k;
}

// The samples of gPcm[0..n) as the encoder's frame of its first sample.
void EncodeSound(int n) {
    const int err = av_frame_make_writable(gSound);
    if (err < 0) Fail("the encoder failed: " + AvError(err));
    // An encoder that takes no short last frame gets it filled with silence.
    const bool whole = !(gAudio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    const int size = whole ? gAudio->frame_size : n;
    if (gAudio->sample_fmt == AV_SAMPLE_FMT_S16) {
        auto* out = reinterpret_cast<int16_t*>(gSound->data[0]);
        for (int i = 0; i < size; ++i) out[i] = i < n ? gPcm[i] : 0;
    } else {
        auto* out = reinterpret_cast<float*>(gSound->data[0]);
        for (int i = 0; i < size; ++i) out[i] = i < n ? gPcm[i] / 32768.0f : 0.0f;
    }
    gSound->nb_samples = size;
    gSound->pts = gPcmFrom - gFirstSample;
    Encode(gAudio, gAudioStream, gSound, false);
}

// The sound up to track sample until, in encoder frames from the cut's first
// sample; the wave runs on through the samples before it, unheard.
void SoundTo(int64_t until) {
    static int16_t unheard[4096];
    while (gTrack.sample < std::min(until, gFirstSample)) {
        const int64_t n = std::min<int64_t>(4096, std::min(until, gFirstSample) - gTrack.sample);
        RenderTrack(gTrack, gTrack.sample + n, unheard);
    }
    const int frameSize = gAudio->frame_size;
    while (gTrack.sample < until) {
        const int64_t n = std::min(gPcmFrom + frameSize, until) - gTrack.sample;
        RenderTrack(gTrack, gTrack.sample + n, gPcm.data() + (gTrack.sample - gPcmFrom));
        if (gTrack.sample == gPcmFrom + frameSize) {
            EncodeSound(frameSize);
            gPcmFrom += frameSize;
        }
    }
}

void ShowProgress(int64_t nowUs, bool force) {
    if (!gProgress) return;
    const double wall = WallSeconds();
    if (!force && wall - gLastPrint < 0.1) return;
    gLastPrint = wall;
    const double span = static_cast<double>(gExpectedEndUs - FrameUs(gFirst));
    const double done = static_cast<double>(nowUs - FrameUs(gFirst));
    const int percent = span > 0 ? std::clamp(static_cast<int>(100 * done / span), 0, 99) : 0;
    const double speed = wall > gStartWall ? done / 1e6 / (wall - gStartWall) : 0;
    const double left = speed > 0 ? std::max(0.0, (span - done) / 1e6 / speed) : 0;
    std::fprintf(stderr, "\r%s: video %d%%, %.1fx real time, %.0f s left\033[K", gProgram, percent,
                 speed, left);
}

void Finish(int64_t haltUs);
// The frames before untilUs, each the picture as it stands now.
int64_t SeeFrames(int64_t untilUs) {
    while (FrameUs(gNext) < untilUs) {
        if (gNext >= gEnd) {
            BackendHalt(0);  // the cut's end
        }
        // The rows that changed since the last frame encoded.
        int first = 0, last = gHaveShown ? -1 : ScreenHeight - 1;
        if (gHaveShown && ScreenVersion() != gShownVersion) {
            uint32_t palette[16];
            ScreenPalette(palette);
            const uint8_t* now = ScreenPixels();
            if (std::memcmp(palette, gShownPalette, sizeof palette) != 0) {
                last = ScreenHeight - 1;
            } else {
                auto same = [&](int y) {
                    return std::memcmp(now + y * ScreenWidth, &gShown[y * ScreenWidth],
                                       ScreenWidth) == 0;
                };
                while (first < ScreenHeight && same(first)) ++first;
                for (last = ScreenHeight - 1; last > first && same(last);) --last;
                if (first == ScreenHeight) last = -1;
            }
            gShownVersion = ScreenVersion();
        }
        SoundTo(gNext * kSamplesPerFrame);
        if (first <= last) {
            ScreenPalette(gShownPalette);
            std::memcpy(&gShown[first * ScreenWidth], ScreenPixels() + first * ScreenWidth,
                        static_cast<size_t>(last - first + 1) * ScreenWidth);
            gShownVersion = ScreenVersion();
            gHaveShown = true;
            ConvertRows(first, last);
            EncodeFrame(gNext);
        } else if (gOptions.everyFrame) {
            EncodeFrame(gNext);
        }
        ShowProgress(FrameUs(gNext), false);
        ++gNext;
    }
    return FrameUs(gNext);
}

int64_t See(int64_t untilUs) { return SeeFrames(untilUs); }

void Sound(int64_t us, uint16_t hz) {
    SoundTo(TrackSampleAt(us));
    gTrack.wave.hz = hz;
}

void End(int, int64_t haltUs) { Finish(haltUs); }

void Finish(int64_t haltUs) {
    // The frames up to the end: the last picture, held.
    const int64_t end = gEnd == INT64_MAX ? FrameNear(haltUs + kTailUs) : gEnd;
    if (end <= gFirst) {
        if (gProgress) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s: the replay ends at %s s, before --from\n", gProgram,
                     FormatRecordedTime(haltUs).c_str());
        std::exit(64);
    }
    gEnd = INT64_MAX;
    SeeFrames(std::min(haltUs + 1, FrameUs(end)));
    gTrack.wave.hz = 0;  // the speaker goes with the program
    while (gNext < end) {
        // Nothing changes any more: every frame is the last picture.
        if (!gHaveShown || gOptions.everyFrame) {
            SeeFrames(FrameUs(gNext) + 1);
        } else {
            SoundTo(gNext * kSamplesPerFrame);
            ++gNext;
        }
    }
    if (gLastWritten < end - 1) EncodeFrame(end - 1);  // so that the video lasts to the end
    SoundTo(end * kSamplesPerFrame);
    if (gTrack.sample > gPcmFrom) EncodeSound(static_cast<int>(gTrack.sample - gPcmFrom));
    Encode(gVideo, gVideoStream, nullptr, true);
    Encode(gAudio, gAudioStream, nullptr, false);
    const int err = av_write_trailer(gMux);
    if (err < 0) FailWrite(err);
    avio_flush(gMux->pb);
    if (gMux->pb->error < 0) FailWrite(gMux->pb->error);
    // The encoders' threads end here; then only this thread takes signals.
    avcodec_free_context(&gVideo);
    avcodec_free_context(&gAudio);
    ShowProgress(FrameUs(end), true);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(gFd, 0666 & ~mask) != 0 || ::fsync(gFd) != 0) FailWrite(AVERROR(errno));
    if (::close(gFd) != 0) FailWrite(AVERROR(errno));
    gFd = -1;
    HoldReplaySignals();
    int renamed;
    if (gOptions.overwrite) {
        renamed = ::rename(gTemp.c_str(), gPath.c_str());
    } else {
        // An OUT made meanwhile is kept all the same.
        renamed = ::renameat2(AT_FDCWD, gTemp.c_str(), AT_FDCWD, gPath.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST)
            Fail(gOptions.out + ": exists (--overwrite replaces it)");
    }
    if (renamed != 0) Fail("cannot write " + gOptions.out + ": " + std::strerror(errno));
    RemoveOnReplaySignal(nullptr);
    gTemp.clear();
    gDone = true;
    const int dir =
        ::open(gPath.substr(0, gPath.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (gProgress) std::fputs("\r\033[K", stderr);
    std::exit(0);
}

// --- Setting up -------------------------------------------------------------

AVCodecContext* OpenEncoder(const char* name, AVStream*& stream, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        error = std::string("this FFmpeg has no ") + name + " encoder";
        return nullptr;
    }
    stream = avformat_new_stream(gMux, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!stream || !context) {
        error = "out of memory";
        return nullptr;
    }
    if (gMux->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return context;
}

bool Opened(AVCodecContext* context, AVStream* stream, AVDictionary** settings, const char* name,
            std::string& error) {
    const int err = avcodec_open2(context, context->codec, settings);
    av_dict_free(settings);
    if (err < 0) {
        error = std::string("cannot open the ") + name + " encoder: " + AvError(err);
        return false;
    }
    avcodec_parameters_from_context(stream->codecpar, context);
    stream->time_base = context->time_base;
    return true;
}

bool OpenVideo(std::string& error) {
    gVideo = OpenEncoder(gMp4 ? "libx264" : "libvpx-vp9", gVideoStream, error);
    if (!gVideo) return false;
    gVideo->width = static_cast<int>(ScreenWidth * gOptions.scale);
    gVideo->height = static_cast<int>(ScreenHeight * gOptions.scale);
    gVideo->time_base = AVRational{1, kFramesPerSecond};
    gVideo->framerate = AVRational{kFramesPerSecond, 1};
    gVideo->sample_aspect_ratio = AVRational{1, 1};
    gVideo->gop_size = 1 << 20;  // key frames come by time (kKeyFrameFrames)
    gVideo->max_b_frames = 0;
    gVideo->thread_count = kEncoderThreads;
    AVDictionary* settings = nullptr;
    if (gOptions.lossless) {
        gVideo->pix_fmt = AV_PIX_FMT_GBRP;
        gVideo->colorspace = AVCOL_SPC_RGB;
        gVideo->color_range = AVCOL_RANGE_JPEG;
        av_dict_set(&settings, "lossless", "1", 0);
    } else {
        gVideo->pix_fmt = AV_PIX_FMT_YUV420P;
        gVideo->colorspace = AVCOL_SPC_BT709;
        gVideo->color_primaries = AVCOL_PRI_BT709;
        gVideo->color_trc = AVCOL_TRC_BT709;
        gVideo->color_range = AVCOL_RANGE_MPEG;
    }
    if (gMp4) {
        av_dict_set(&settings, "preset", "veryfast", 0);
        av_dict_set(&settings, "tune", "zerolatency", 0);
        av_dict_set(&settings, "crf", "23", 0);
    } else {
        av_dict_set(&settings, "deadline", "realtime", 0);
        av_dict_set(&settings, "cpu-used", "8", 0);
        av_dict_set(&settings, "lag-in-frames", "0", 0);
        av_dict_set(&settings, "row-mt", "1", 0);
        av_dict_set(&settings, "tile-columns", "2", 0);
        if (!gOptions.lossless) {
            av_dict_set(&settings, "crf", "32", 0);
            av_dict_set(&settings, "b", "0", 0);
        }
    }
    if (!Opened(gVideo, gVideoStream, &settings, gMp4 ? "H.264" : "VP9", error)) return false;
    gPicture = av_frame_alloc();
    if (!gPicture) {
        error = "out of memory";
        return false;
    }
    gPicture->format = gVideo->pix_fmt;
    gPicture->width = gVideo->width;
    gPicture->height = gVideo->height;
    gPicture->color_range = gVideo->color_range;
    gPicture->colorspace = gVideo->colorspace;
    gPicture->color_primaries = gVideo->color_primaries;
    gPicture->color_trc = gVideo->color_trc;
    if (av_frame_get_buffer(gPicture, 0) < 0) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool OpenAudio(std::string& error) {
    gAudio = OpenEncoder(gMp4 ? "aac" : "libopus", gAudioStream, error);
    if (!gAudio) return false;
    gAudio->sample_rate = kTrackRate;
    gAudio->time_base = AVRational{1, kTrackRate};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&gAudio->ch_layout, &mono);
    gAudio->sample_fmt = gMp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    AVDictionary* settings = nullptr;
    if (gMp4) {
        gAudio->bit_rate = 96000;
        av_dict_set(&settings, "aac_coder", "fast", 0);
    } else {
        gAudio->bit_rate = 64000;
        gAudio->compression_level = 5;
    }
    if (!Opened(gAudio, gAudioStream, &settings, gMp4 ? "AAC" : "Opus", error)) return false;
    gSound = av_frame_alloc();
    if (!gSound) {
        error = "out of memory";
        return false;
    }
    gSound->format = gAudio->sample_fmt;
    gSound->sample_rate = kTrackRate;
    av_channel_layout_copy(&gSound->ch_layout, &mono);
    gSound->nb_samples = gAudio->frame_size;
    if (av_frame_get_buffer(gSound, 0) < 0) {
        error = "out of memory";
        return false;
    }
    gPcm.assign(static_cast<size_t>(gAudio->frame_size), 0);
    return true;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

}  // namespace

bool ParseVideoSeconds(const std::string& text, int64_t& us) {
    int64_t whole = 0, fraction = 0;
    size_t i = 0, digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (++digits > 6) return false;  // past 48 hours no recording lasts
        whole = whole * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        size_t places = 0;
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (++places > 6) return false;
            fraction = fraction * 10 + (text[i] - '0');
        }
        if (places == 0) return false;
        for (; places < 6; ++places) fraction *= 10;
    }
    if (i != text.size() || digits == 0) return false;
    us = whole * 1000000 + fraction;
    return true;
}

bool CheckVideoOptions(const VideoOptions& o, std::string& error) {
    const bool webm = EndsWith(o.out, ".webm"), mp4 = EndsWith(o.out, ".mp4");
    if (!webm && !mp4)
        error = "--video takes a file named .webm (VP9 and Opus) or .mp4 (H.264 and AAC)";
    else if (o.lossless && mp4)
        error = "--video-lossless writes WebM only (VP9 in RGB)";
    else if (o.toUs != INT64_MAX && o.toUs <= o.fromUs)
        error = "--to must come after --from";
    return error.empty();
}

bool StartVideo(const char* program, const VideoOptions& options, int64_t expectedEndUs,
                std::string& error) {
    gProgram = program;
    gOptions = options;
    gMp4 = EndsWith(options.out, ".mp4");
    const std::string& out = options.out;
    gPath = out;
    AnchorToCurrentFolder(gPath);
    struct stat st {};
    if (::lstat(gPath.c_str(), &st) == 0) {
        if (!options.overwrite) {
            error = out + ": exists (--overwrite replaces it)";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write " + out + ": " + std::strerror(EISDIR);
            return false;
        }
    }
    std::string pattern = gPath.substr(0, gPath.rfind('/') + 1) + ".fourfall-video-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // No signal comes between the file's making and its name being known to
    // the handler.
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    gFd = ::mkostemp(name.data(), O_CLOEXEC);
    const int err = errno;
    if (gFd >= 0) {
        gTemp = name.data();
        RemoveOnReplaySignal(gTemp.c_str());
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (gFd < 0) {
        error = "cannot write " + out + ": " + std::strerror(err);
        return false;
    }
    std::atexit(RemoveTempAtExit);

    av_log_set_level(AV_LOG_ERROR);
    if (avformat_alloc_output_context2(&gMux, nullptr, gMp4 ? "mp4" : "webm", nullptr) < 0) {
        error = "this FFmpeg cannot write " + std::string(gMp4 ? "MP4" : "WebM");
        return false;
    }
    gMux->io_open = OpenForMuxer;
    gMux->io_close2 = CloseForMuxer;
    auto* buffer = static_cast<uint8_t*>(av_malloc(1 << 16));
    gMux->pb = buffer
                   ? avio_alloc_context(buffer, 1 << 16, 1, nullptr, nullptr, WriteToFile, SeekFile)
                   : nullptr;
    gMux->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Times as they are: the containers' own fields hold the sound encoders'
    // delay (Opus's codec delay, AAC's priming in the edit list), so shifting
    // every stream by it would put the pictures that much late.
    gMux->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    gPacket = av_packet_alloc();
    if (!gMux->pb || !gPacket) {
        error = "out of memory";
        return false;
    }
    if (!OpenVideo(error) || !OpenAudio(error)) return false;
    AVDictionary* settings = nullptr;
    if (gMp4) av_dict_set(&settings, "movflags", "+faststart", 0);
    const int written = avformat_write_header(gMux, &settings);
    av_dict_free(&settings);
    if (written < 0) {
        error = "cannot write " + out + ": " +
                (gWriteErrno ? std::strerror(gWriteErrno) : AvError(written));
        return false;
    }

    gFirst = FrameNear(options.fromUs);
    gEnd = options.toUs == INT64_MAX ? INT64_MAX : FrameNear(options.toUs);
    gNext = gFirst;
    gFirstSample = gFirst * kSamplesPerFrame;
    gPcmFrom = gFirstSample;
    gShown.assign(static_cast<size_t>(ScreenWidth) * ScreenHeight, 0);
    gExpectedEndUs = std::min(options.toUs, expectedEndUs);
    gProgress = ::isatty(STDERR_FILENO) == 1;
    gStartWall = WallSeconds();
    HeadlessWatch watch;
    watch.see = See;
    watch.firstUs = FrameUs(gFirst);
    watch.sound = Sound;
    watch.end = End;
    WatchHeadless(watch);
    return true;
}
