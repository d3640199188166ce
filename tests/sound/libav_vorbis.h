// Ogg Vorbis files written by libavformat's Ogg muxer from libavcodec's
// encoders: its own Vorbis encoder ("vorbis", which takes stereo only and
// pages and positions its packets its own way) or libvorbisenc through it
// ("libvorbis").
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/sound_media.h"

namespace libav_vorbis {

// `samples` (interleaved) encoded by the encoder `name`; empty when it does
// not take the format.
inline std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int channels, int rate, const char* name) {
  // The counter gives each call its own work file, so encodes made one after another never write
  // into the same path.
  static int serial = 0;
  const std::string path = sound_media::WorkPath("libav" + std::to_string(serial++) + ".ogg");
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  AVFormatContext* format = nullptr;
  if (codec == nullptr || avformat_alloc_output_context2(&format, nullptr, "ogg", path.c_str()) < 0) return {};
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, channels);
  // The copy loop below fills one float plane per channel, so an encoder that does not take planar
  // float fails in avcodec_open2 and the call returns empty.
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->time_base = {1, rate};
  context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Set before avcodec_open2, so the encoder puts its headers in extradata for the Ogg muxer.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(context, codec, nullptr) == 0 &&
            avcodec_parameters_from_context(stream->codecpar, context) >= 0 &&
            avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  // avformat_write_header may change this time base, which is why each packet is rescaled in
  // drain.
  stream->time_base = {1, rate};
  ok = ok && avformat_write_header(format, nullptr) >= 0;
  // Collects every packet the encoder has ready; a failed write clears ok and stops it.
  const auto drain = [&] {
    while (ok && avcodec_receive_packet(context, packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ok = av_interleaved_write_frame(format, packet) >= 0;
    }
  };
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  // A frame size of 0 means the encoder takes any count, so 1024 is used.
  const size_t step = context->frame_size > 0 ? static_cast<size_t>(context->frame_size) : 1024;
  for (size_t done = 0; ok && done < frames; done += step) {
    // For 2500 frames with a step of 1024 the chunks are 1024, 1024 and 452.
    frame->nb_samples = static_cast<int>(std::min(step, frames - done));
    frame->format = context->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int c = 0; ok && c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < frame->nb_samples; ++i)
        plane[i] = static_cast<float>(samples[(done + static_cast<size_t>(i)) * channels + c]) / 32768.0f;
    }
    frame->pts = static_cast<int64_t>(done);
    ok = ok && avcodec_send_frame(context, frame) >= 0;
    // Unreferencing lets the next av_frame_get_buffer allocate a fresh buffer.
    av_frame_unref(frame);
    drain();
  }
  // A null frame starts draining, so the final drain collects the encoder's last packets.
  if (ok) avcodec_send_frame(context, nullptr);
  drain();
  if (ok) ok = av_write_trailer(format) >= 0;
  // Closed before reading so every written byte is in the file.
  if (format->pb != nullptr) avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  avformat_free_context(format);
  std::vector<uint8_t> bytes = ok ? sound_media::ReadAll(path) : std::vector<uint8_t>();
  std::remove(path.c_str());
  return bytes;
}

}  // namespace libav_vorbis
