// Small movie clips for the DirectShow tests, made in memory with
// libavcodec's encoders and libavformat's muxers, and libavcodec's own
// decode of a clip's pictures (converted to RGB24 as the stand-in's video
// decoder converts them) to hold the graph's frames against.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace avclip {

using Bytes = std::vector<uint8_t>;

// Options for MakeClip. Every field has a default, so a default-constructed value asks for ten 48
// x 32 MPEG-4 pictures at 25 frames a second in AVI, with no sound.
struct ClipOptions {
  int width = 48;
  int height = 32;
  int frames = 10;
  int fps = 25;
  AVCodecID video = AV_CODEC_ID_MPEG4;  // AV_CODEC_ID_NONE: no video stream
  AVCodecID audio = AV_CODEC_ID_NONE;   // AV_CODEC_ID_MP2 and friends
  int sampleRate = 44100;
  int channels = 2;
  const char* container = "avi";
  // Handed to the video encoder as its gop_size, the distance between key frames.
  int gop = 5;
  // The pixels the video encoder takes (the pictures are drawn in YUV 4:2:0
  // and converted): AV_PIX_FMT_RGB8 for GIF, RGB24 for animated PNG,
  // YUVJ420P for MJPEG.
  AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
  // Takes precedence over the codec id when set, but a video stream is only made while video is
  // not AV_CODEC_ID_NONE.
  const char* encoder = nullptr;  // by name, in place of the codec's default encoder
};

// One picture: rows of width x 3 bytes (B, G, R), top row first, and its
// presentation time in 100-nanosecond units.
struct Picture {
  int width = 0, height = 0;
  // In 100-nanosecond units. DecodePictures makes it relative to the file's start time, and
  // PictureOfRows leaves it 0.
  int64_t time = 0;
  Bytes pixels;
};

namespace detail {

// A growable in-memory file behind the avio callbacks. The position may lie past the end after a
// seek; a later Write fills the gap with zeros.
struct MemoryFile {
  Bytes bytes;
  int64_t position = 0;
};

// Grows the bytes so that position + size fits, then copies over whatever is there. This lets a
// muxer seek back and patch a header it wrote earlier. It reports every byte as taken.
inline int Write(void* opaque, uint8_t* data, int size) {
  auto* f = static_cast<MemoryFile*>(opaque);
  if (f->position + size > static_cast<int64_t>(f->bytes.size())) f->bytes.resize(static_cast<size_t>(f->position + size));
  memcpy(f->bytes.data() + f->position, data, static_cast<size_t>(size));
  f->position += size;
  return size;
}

// Returns at most size bytes, and AVERROR_EOF once the position reaches or passes the end. For
// example, with 10 bytes, position 8 and size 32768, it returns 2.
inline int Read(void* opaque, uint8_t* data, int size) {
  auto* f = static_cast<MemoryFile*>(opaque);
  const int64_t left = static_cast<int64_t>(f->bytes.size()) - f->position;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(left < size ? left : size);
  memcpy(data, f->bytes.data() + f->position, static_cast<size_t>(n));
  f->position += n;
  return n;
}

inline int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(opaque);
  const int64_t size = static_cast<int64_t>(f->bytes.size());
  // AVSEEK_FORCE is masked off, so a forced seek is handled like a plain one. AVSEEK_SIZE reports
  // the length without moving, and any other whence yields -1.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      f->position = offset;
      return f->position;
    case SEEK_CUR:
      f->position += offset;
      return f->position;
    case SEEK_END:
      f->position = size + offset;
      return f->position;
  }
  return -1;
}

// The picture the clip maker gives the encoder for frame f: stripes that
// move and a square that crosses the frame.
inline void FillPicture(AVFrame* frame, int f) {
  // Luma plane. The square sits in 8-pixel column block f mod (width / 8), rows 8 to 15. At width
  // 48 there are six blocks, so frame 7 puts it at x 8 to 15. Its 235 stands out from stripes that
  // stay within 40 to 199.
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      const bool square = x / 8 == f % (frame->width / 8) && y >= 8 && y < 16;
      frame->data[0][y * frame->linesize[0] + x] =
          static_cast<uint8_t>(square ? 235 : 40 + (x * 4 + y * 2 + f * 12) % 160);
    }
  }
  // The chroma planes are half size each way for 4:2:0. U varies along x (96 to 159) and V along y
  // (97 to 160), both shifting with f.
  for (int y = 0; y < frame->height / 2; ++y) {
    for (int x = 0; x < frame->width / 2; ++x) {
      frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(96 + (x * 6 + f * 5) % 64);
      frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(160 - (y * 8 + f * 3) % 64);
    }
  }
}

// A sine of amplitude 0.4 at 440 Hz plus 220 Hz per channel index. Time comes from the absolute
// sample index first + i, so successive frames continue the wave. Only interleaved S16, planar S16
// and planar float are written; other formats leave the buffer as it was.
inline void FillSound(AVFrame* frame, int64_t first) {
  for (int i = 0; i < frame->nb_samples; ++i) {
    const double t = static_cast<double>(first + i) / frame->sample_rate;
    for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
      const double v = 0.4 * std::sin(2 * M_PI * (440.0 + 220.0 * c) * t);
      switch (frame->format) {
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t*>(frame->data[0])[i * frame->ch_layout.nb_channels + c] =
              static_cast<int16_t>(v * 32767);
          break;
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<int16_t*>(frame->data[c])[i] = static_cast<int16_t>(v * 32767);
          break;
        case AV_SAMPLE_FMT_FLTP:
          reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v);
          break;
        default:
          break;
      }
    }
  }
}

// Pairs a codec context with the output stream its packets are written to.
struct Encoder {
  AVCodecContext* context = nullptr;
  AVStream* stream = nullptr;
};

// Sends one frame, or null to flush, then writes every packet that is ready. If the send is
// refused, nothing is written. Timestamps are rescaled because avformat_write_header may give the
// stream a time base other than the codec's.
inline void Drain(AVFormatContext* out, Encoder& e, AVFrame* frame) {
  if (avcodec_send_frame(e.context, frame) < 0) return;
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(e.context, packet) == 0) {
    av_packet_rescale_ts(packet, e.context->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    av_interleaved_write_frame(out, packet);
  }
  av_packet_free(&packet);
}

}  // namespace detail

// The clip, or empty when the encoder or muxer is missing.
inline Bytes MakeClip(const ClipOptions& o) {
  using namespace detail;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, o.container, nullptr) < 0) return {};
  // Bit-exact flags keep version strings out of the output, so the same options give the same
  // bytes.
  out->flags |= AVFMT_FLAG_BITEXACT;
  MemoryFile file;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(65536));
  // Write-only, with Seek so the muxer can go back.
  out->pb = avio_alloc_context(ioBuffer, 65536, 1, &file, nullptr, Write, Seek);
  Encoder video, audio;
  bool ok = true;
  if (o.video != AV_CODEC_ID_NONE) {
    const AVCodec* codec =
        o.encoder != nullptr ? avcodec_find_encoder_by_name(o.encoder) : avcodec_find_encoder(o.video);
    ok = codec != nullptr;
    if (ok) {
      video.context = avcodec_alloc_context3(codec);
      AVCodecContext* c = video.context;
      c->width = o.width;
      c->height = o.height;
      // One frame per tick, so a picture's pts is its frame index.
      c->time_base = AVRational{1, o.fps};
      c->framerate = AVRational{o.fps, 1};
      c->pix_fmt = o.pixelFormat;
      c->gop_size = o.gop;
      c->max_b_frames = 0;
      c->bit_rate = 400000;
      c->thread_count = 1;
      c->flags |= AV_CODEC_FLAG_BITEXACT;
      // Containers that want codec headers up front get them as extradata instead of in the
      // stream.
      if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      ok = avcodec_open2(c, codec, nullptr) == 0;
      video.stream = avformat_new_stream(out, nullptr);
      avcodec_parameters_from_context(video.stream->codecpar, c);
      video.stream->time_base = c->time_base;
    }
  }
  if (ok && o.audio != AV_CODEC_ID_NONE) {
    const AVCodec* codec = avcodec_find_encoder(o.audio);
    ok = codec != nullptr;
    if (ok) {
      audio.context = avcodec_alloc_context3(codec);
      AVCodecContext* c = audio.context;
      c->sample_rate = o.sampleRate;
      av_channel_layout_default(&c->ch_layout, o.channels);
      // The encoder's first listed sample format, or S16 if it lists none. FillSound has to know
      // how to fill it.
      c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
      c->bit_rate = 64000 * o.channels;
      // One sample per tick, so a sound frame's pts is the count of samples before it.
      c->time_base = AVRational{1, o.sampleRate};
      c->thread_count = 1;
      c->flags |= AV_CODEC_FLAG_BITEXACT;
      if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      ok = avcodec_open2(c, codec, nullptr) == 0;
      audio.stream = avformat_new_stream(out, nullptr);
      avcodec_parameters_from_context(audio.stream->codecpar, c);
      audio.stream->time_base = c->time_base;
    }
  }
  // The header is written only if every requested stream got an encoder.
  if (ok) ok = avformat_write_header(out, nullptr) >= 0;
  if (ok) {
    AVFrame* picture = av_frame_alloc();
    AVFrame* converted = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    SwsContext* scaler = nullptr;
    if (video.context != nullptr) {
      // Pictures are always drawn in YUV420P. The second frame and the scaler exist only when the
      // encoder wants another format.
      picture->format = AV_PIX_FMT_YUV420P;
      picture->width = o.width;
      picture->height = o.height;
      av_frame_get_buffer(picture, 0);
      if (o.pixelFormat != AV_PIX_FMT_YUV420P) {
        converted->format = o.pixelFormat;
        converted->width = o.width;
        converted->height = o.height;
        av_frame_get_buffer(converted, 0);
        scaler = sws_getContext(o.width, o.height, AV_PIX_FMT_YUV420P, o.width, o.height, o.pixelFormat,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
      }
    }
    int64_t soundDone = 0;
    // Samples for the whole clip, e.g. 12 frames x 44100 / 25 = 21168.
    const int64_t soundTotal = static_cast<int64_t>(o.frames) * o.sampleRate / o.fps;
    if (audio.context != nullptr) {
      sound->format = audio.context->sample_fmt;
      sound->sample_rate = o.sampleRate;
      av_channel_layout_copy(&sound->ch_layout, &audio.context->ch_layout);
      // The encoder's fixed frame size, or 1152 samples when it reports none.
      sound->nb_samples = audio.context->frame_size > 0 ? audio.context->frame_size : 1152;
      av_frame_get_buffer(sound, 0);
    }
    for (int f = 0; f < o.frames; ++f) {
      if (video.context != nullptr) {
        // The encoder may still hold a reference to the last buffer sent, so this gives the
        // drawing a buffer of its own.
        av_frame_make_writable(picture);
        FillPicture(picture, f);
        picture->pts = f;
        if (scaler == nullptr) {
          Drain(out, video, picture);
        } else {
          av_frame_make_writable(converted);
          sws_scale(scaler, picture->data, picture->linesize, 0, o.height, converted->data, converted->linesize);
          converted->pts = f;
          Drain(out, video, converted);
        }
      }
      // The sound up to the end of this frame's time.
      while (audio.context != nullptr && soundDone * o.fps < static_cast<int64_t>(f + 1) * o.sampleRate &&
             soundDone < soundTotal) {
        av_frame_make_writable(sound);
        FillSound(sound, soundDone);
        sound->pts = soundDone;
        Drain(out, audio, sound);
        soundDone += sound->nb_samples;
      }
    }
    // Null frames flush packets the encoders still hold, before the trailer.
    if (video.context != nullptr) Drain(out, video, nullptr);
    if (audio.context != nullptr) Drain(out, audio, nullptr);
    av_write_trailer(out);
    sws_freeContext(scaler);
    av_frame_free(&converted);
    av_frame_free(&picture);
    av_frame_free(&sound);
  }
  // Cleanup runs on every path once the output context exists. The codec contexts may still be
  // null here.
  avcodec_free_context(&video.context);
  avcodec_free_context(&audio.context);
  // Flushing first moves the last buffered bytes into file.bytes. The I/O buffer is freed apart
  // from its context.
  avio_flush(out->pb);
  av_freep(&out->pb->buffer);
  avio_context_free(&out->pb);
  avformat_free_context(out);
  // Empty on any failure, even if some bytes were written.
  return ok ? file.bytes : Bytes();
}

// The name of the libavformat reader that takes the bytes ("" for none).
inline std::string ReaderOf(const Bytes& bytes) {
  using namespace detail;
  // Probes a copy of the bytes through a read-only avio context.
  MemoryFile file{bytes, 0};
  AVFormatContext* in = avformat_alloc_context();
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(32768));
  AVIOContext* io = avio_alloc_context(ioBuffer, 32768, 0, &file, Read, nullptr, Seek);
  in->pb = io;
  // Custom I/O makes closing the input leave pb alone, so it is freed here.
  in->flags |= AVFMT_FLAG_CUSTOM_IO;
  std::string name;
  if (avformat_open_input(&in, nullptr, nullptr, nullptr) == 0) name = in->iformat->name;
  avformat_close_input(&in);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return name;
}

// libavcodec's decode of the clip's video stream, every picture in the
// order shown, converted to RGB24 with the scaler flags of the stand-in's
// video decoder.
inline std::vector<Picture> DecodePictures(const Bytes& clip) {
  using namespace detail;
  std::vector<Picture> pictures;
  MemoryFile file{clip, 0};
  AVFormatContext* in = avformat_alloc_context();
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(32768));
  AVIOContext* io = avio_alloc_context(ioBuffer, 32768, 0, &file, Read, nullptr, Seek);
  in->pb = io;
  in->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Stream info fills in codecpar and start_time. If opening fails, no pictures are returned.
  if (avformat_open_input(&in, nullptr, nullptr, nullptr) == 0 && avformat_find_stream_info(in, nullptr) >= 0) {
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      AVStream* stream = in->streams[index];
      const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
      AVCodecContext* c = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(c, stream->codecpar);
      c->thread_count = 1;
      // Gives best_effort_timestamp the stream's time base, which the rescale below assumes.
      c->pkt_timebase = stream->time_base;
      avcodec_open2(c, codec, nullptr);
      // start_time is in AV_TIME_BASE microseconds and becomes 100-nanosecond units here. For
      // example, 80000 becomes 800000, and every picture time is made relative to it.
      const int64_t origin = in->start_time != AV_NOPTS_VALUE ? av_rescale(in->start_time, 10000000, AV_TIME_BASE) : 0;
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      SwsContext* scaler = nullptr;
      auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
          Picture p;
          p.width = c->width;
          p.height = c->height;
          // In a 1/25 stream, timestamp 3 gives 1200000 minus the origin.
          p.time = av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 10000000}) - origin;
          p.pixels.resize(static_cast<size_t>(p.width) * p.height * 3);
          // The cached scaler is reused while the frame's size and format stay the same. BGR24
          // gives the B, G, R byte order of Picture.
          scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        p.width, p.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
          uint8_t* rows[4] = {p.pixels.data(), nullptr, nullptr, nullptr};
          // One packed plane whose stride is exactly width x 3, with no row padding.
          int strides[4] = {p.width * 3, 0, 0, 0};
          sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
          pictures.push_back(std::move(p));
        }
      };
      while (av_read_frame(in, packet) >= 0) {
        // Packets of other streams are dropped. Taking frames after each accepted packet keeps the
        // decoder from filling up.
        if (packet->stream_index == index && avcodec_send_packet(c, packet) >= 0) take();
        av_packet_unref(packet);
      }
      // A null packet drains the frames the decoder still holds.
      avcodec_send_packet(c, nullptr);
      take();
      sws_freeContext(scaler);
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&c);
    }
  }
  avformat_close_input(&in);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return pictures;
}

// The rows of a top-down RGB24 buffer of the given pitch as a picture.
inline Picture PictureOfRows(const uint8_t* rows, int width, int height, int pitch) {
  // Copies row by row, dropping any padding beyond width x 3 in each pitch. The time stays 0.
  Picture p{width, height, 0, Bytes(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    memcpy(&p.pixels[static_cast<size_t>(y) * width * 3], rows + static_cast<size_t>(y) * pitch,
           static_cast<size_t>(width) * 3);
  return p;
}

}  // namespace avclip
