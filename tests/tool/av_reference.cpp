/*
 * Decodes the best video stream of a file with FFmpeg alone and turns each decoded frame into one
 * text line built from the quantiser data the decoder attaches to it. ReferenceTables owns the
 * FFmpeg objects and runs the receive-and-feed loop, handing each frame to TableLine. A setup
 * failure goes into the same list as an "error" line, which keeps the loop from starting. Built
 * without ZV_TOOL_FFMPEG, the function answers with a single error line instead.
 */
#include "av_reference.h"

// FFmpeg's libraries are there only where the tool reads compressed input.
#ifdef ZV_TOOL_FFMPEG

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/video_enc_params.h>
}

namespace zvtool {

namespace {

// FFmpeg's decoders lay their table out one 16x16 block per macroblock, row
// by row over a grid rounded up; the engine takes the whole macroblocks
// only. H.264 stores QP_Y (0..51); the MPEG family stores the quantiser
// step, twice the 1..31 scale.
std::string TableLine(const AVFrame* frame) {
  const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
  if (!sd) return "none";
  auto* par = reinterpret_cast<AVVideoEncParams*>(sd->data);
  const bool h264 = par->type == AV_VIDEO_ENC_PARAMS_H264;
  if (!h264 && par->type != AV_VIDEO_ENC_PARAMS_MPEG2) return "none";
  const int stride = (frame->width + 15) / 16, mb_w = frame->width / 16, mb_h = frame->height / 16;
  std::string values;
  for (int y = 0; y < mb_h; ++y)
    for (int x = 0; x < mb_w; ++x) {
      // Rows step by the rounded-up width: at 184 pixels the stride is 12 while 11 whole
      // macroblocks are read, so row 1 starts at index 12 and the partial column is skipped.
      const unsigned index = static_cast<unsigned>(y * stride + x);
      if (index >= par->nb_blocks) return "error: fewer blocks than macroblocks";
      const AVVideoBlockParams* b = av_video_enc_params_block(par, index);
      if (b->src_x != x * 16 || b->src_y != y * 16 || b->w != 16 || b->h != 16) return "error: not one block per macroblock";
      const int qp = par->qp + b->delta_qp;
      // An MPEG step is halved rounding up and then capped: 3 gives 2, and 112 gives 56, held to
      // 31.
      values += " " + std::to_string(h264 ? std::clamp(qp, 0, 51) : std::min((qp + 1) / 2, 31));
    }
  return std::string(h264 ? "5 " : "1 ") + std::to_string(mb_w * mb_h) + values;
}

}  // namespace

std::vector<std::string> ReferenceTables(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  std::vector<std::string> lines;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return {"error: cannot open " + path};
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int stream = avformat_find_stream_info(format, nullptr) < 0
                         ? -1
                         : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = stream < 0 ? nullptr : avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
  if (codec) decoder = avcodec_alloc_context3(codec);
  // A missing stream leaves codec and so decoder null, and the short circuit then keeps
  // streams[-1] from being read.
  if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0) {
    lines = {"error: no decoder"};
  } else {
    decoder->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (avcodec_open2(decoder, codec, nullptr) < 0) lines = {"error: decoder does not open"};
  }
  bool draining = false;
  while (lines.empty() || lines[0].compare(0, 5, "error") != 0) {
    const int got = avcodec_receive_frame(decoder, frame);
    if (got == 0) {
      lines.push_back(TableLine(frame));
      av_frame_unref(frame);
      continue;
    }
    // EAGAIN asks for more input; anything else, such as the end of the stream after the drain,
    // ends the loop.
    if (got != AVERROR(EAGAIN)) break;
    // The first failed read sends a null packet, so that the decoder gives up the frames it still
    // holds.
    if (av_read_frame(format, packet) < 0) {
      if (draining) break;
      draining = true;
      avcodec_send_packet(decoder, nullptr);
      continue;
    }
    if (packet->stream_index == stream) avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return lines;
}

}  // namespace zvtool

#else

namespace zvtool {
std::vector<std::string> ReferenceTables(const std::string&) { return {"error: this build reads no compressed input"}; }
}  // namespace zvtool

#endif  // ZV_TOOL_FFMPEG
