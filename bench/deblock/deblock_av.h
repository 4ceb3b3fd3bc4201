// Real compressed video for the deblocker's measurements: frames decoded by
// libavcodec with the decoder's quantisers (venc_params side data) turned
// into the engine's table layout, and FFmpeg's own post-filters run on the
// same decoded frames.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/video_enc_params.h>
}

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zvdeblock {

// One decoded frame: the decoder's AVFrame (its side data included), its
// luma as a tight plane, and the quantiser table in the engine's layout.
struct DecodedFrame {
  AVFrame* Frame = nullptr;
  std::vector<uint8_t> Y;
  std::vector<uint8_t> Table;  // one byte per 16x16 macroblock, width / 16 per row
  uint32_t TableKind = 0;      // 5: H.264's 0..51 scale
};

struct DecodedClip {
  int Width = 0, Height = 0;
  std::vector<DecodedFrame> Frames;
  std::string Error;
  DecodedClip() = default;
  DecodedClip(const DecodedClip&) = delete;
  DecodedClip& operator=(const DecodedClip&) = delete;
  DecodedClip(DecodedClip&& o) noexcept : Width(o.Width), Height(o.Height), Frames(std::move(o.Frames)) {}
  ~DecodedClip() {
    for (auto& f : Frames) av_frame_free(&f.Frame);
  }
};

// The decoder's per-block quantisers as the engine reads them: the entry of
// macroblock (mx, my) at my * (width / 16) + mx; a block wider than one
// macroblock fills every macroblock it covers.
inline void TableFromEncParams(const AVFrame* f, DecodedFrame* out) {
  const int mbw = f->width / 16, mbh = (f->height + 15) / 16;
  out->Table.assign(size_t(mbw) * mbh, 0);
  const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
  if (!sd) {
    out->Table.clear();
    return;
  }
  const auto* par = reinterpret_cast<const AVVideoEncParams*>(sd->data);
  out->TableKind = par->type == AV_VIDEO_ENC_PARAMS_H264 ? 5 : 0;
  for (unsigned i = 0; i < par->nb_blocks; ++i) {
    const AVVideoBlockParams* b = av_video_enc_params_block(const_cast<AVVideoEncParams*>(par), i);
    int qp = par->qp + b->delta_qp;
    // MPEG-1/2/4 quantisers come as MPEG-2 quantiser_scale, twice the 1..31
    // scale the engine reads.
    if (par->type == AV_VIDEO_ENC_PARAMS_MPEG2) qp >>= 1;
    qp = qp < 0 ? 0 : qp > 255 ? 255 : qp;
    for (int my = b->src_y / 16; my < (b->src_y + b->h + 15) / 16 && my < mbh; ++my) {
      for (int mx = b->src_x / 16; mx < (b->src_x + b->w + 15) / 16 && mx < mbw; ++mx) {
        out->Table[size_t(my) * mbw + mx] = uint8_t(qp);
      }
    }
  }
}

// Decodes every frame of a clip on one thread.
inline DecodedClip DecodeClip(const std::string& path, int maxFrames = 1 << 30) {
  DecodedClip clip;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    clip.Error = "cannot open " + path;
    return clip;
  }
  avformat_find_stream_info(fmt, nullptr);
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id) : nullptr;
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) {
    clip.Error = "no decoder for " + path;
    avformat_close_input(&fmt);
    return clip;
  }
  avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
  ctx->thread_count = 1;
  ctx->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      if (int(clip.Frames.size()) < maxFrames) {
        DecodedFrame d;
        d.Frame = av_frame_clone(frame);
        clip.Width = frame->width;
        clip.Height = frame->height;
        d.Y.resize(size_t(frame->width) * frame->height);
        for (int y = 0; y < frame->height; ++y) {
          std::memcpy(&d.Y[size_t(y) * frame->width], frame->data[0] + y * frame->linesize[0], frame->width);
        }
        TableFromEncParams(frame, &d);
        clip.Frames.push_back(std::move(d));
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == stream) {
      avcodec_send_packet(ctx, pkt);
      drain();
    }
    av_packet_unref(pkt);
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return clip;
}

// One FFmpeg filter graph (for example "spp", "pp7", "deblock" or a chain
// of them) on `threads` threads for the filters that use them, fed the
// decoder's frames with their side data, so the filters that take the
// quantisers from the frame see the same ones the engine gets.
class FfmpegFilter {
 public:
  FfmpegFilter(int w, int h, const std::string& description, int threads = 1) {
    graph_ = avfilter_graph_alloc();
    graph_->nb_threads = threads;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", w,
                  h, int(AV_PIX_FMT_YUV420P));
    avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args, nullptr, graph_);
    avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                 graph_);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    ok_ = avfilter_graph_parse_ptr(graph_, description.c_str(), &inputs, &outputs, nullptr) >= 0 &&
          avfilter_graph_config(graph_, nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    out_ = av_frame_alloc();
  }
  ~FfmpegFilter() {
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  bool Ok() const { return ok_; }

  // Filters one frame; the luma lands in y (width x height, tight).
  bool Run(const AVFrame* in, int64_t pts, std::vector<uint8_t>* y) {
    AVFrame* copy = av_frame_clone(in);
    copy->pts = pts;
    if (av_buffersrc_add_frame_flags(src_, copy, 0) < 0) {
      av_frame_free(&copy);
      return false;
    }
    av_frame_free(&copy);
    if (av_buffersink_get_frame(sink_, out_) < 0) return false;
    if (y) {
      y->resize(size_t(out_->width) * out_->height);
      for (int r = 0; r < out_->height; ++r) {
        std::memcpy(&(*y)[size_t(r) * out_->width], out_->data[0] + r * out_->linesize[0], out_->width);
      }
    }
    av_frame_unref(out_);
    return true;
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* out_ = nullptr;
  bool ok_ = false;
};

}  // namespace zvdeblock
