#include "av_input.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <numeric>

#include "byte_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
#include <libswscale/swscale.h>
}

namespace zvtool {

namespace {

// A damaged stream can leave any number in one of FFmpeg's enum fields:
// read it as the integer it holds, never as a value of the enum.
template <typename Enum>
int EnumValue(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(int), "FFmpeg's enums are ints");
  int value;
  memcpy(&value, &field, sizeof value);
  return value;
}

// Every demuxer this build has but those that open further files named
// inside the input (playlists, file lists, image sequences, manifests).
const std::string& SelfContainedFormats() {
  static const std::string names = [] {
    static const char* const kOpenOthers[] = {"hls", "concat", "dash", "imf", "image2", "webm_dash_manifest"};
    std::string list;
    void* it = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
      bool opensOthers = false;
      for (const char* name : kOpenOthers) opensOthers |= strcmp(f->name, name) == 0;
      if (opensOthers) continue;
      if (!list.empty()) list += ',';
      list += f->name;
    }
    return list;
  }();
  return names;
}

constexpr AVRational kEngineTimeBase = {1, 10000000};  // 100 ns
// Skipped frames are each named up to this count, then only counted.
constexpr int kMaxNamedSkips = 8;

// FFmpeg's own log lines would interleave with the tool's messages: the
// libraries stay silent, and the last error they logged explains the
// tool's message instead. Frame threads log too, hence the lock.
std::mutex g_log_lock;
std::string g_last_log;
std::string g_demuxer_log;  // the last error of a container reader

bool FromDemuxer(void* object) {
  const AVClass* c = object ? *static_cast<const AVClass* const*>(object) : nullptr;
  if (!c) return false;
  const AVClassCategory category = c->get_category ? c->get_category(object) : c->category;
  return category == AV_CLASS_CATEGORY_DEMUXER;
}

void KeepLastError(void* object, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[256];
  int print_prefix = 0;
  av_log_format_line2(object, level, format, args, line, sizeof line, &print_prefix);
  std::string text;
  for (const char* c = line; *c; ++c)
    if (*c >= 0x20 && *c < 0x7F) text += *c;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return;
  std::lock_guard<std::mutex> hold(g_log_lock);
  g_last_log = text;
  if (FromDemuxer(object)) g_demuxer_log = text;
}

// The container reader's last complaint since the previous call.
std::string TakeDemuxerLog() {
  std::lock_guard<std::mutex> hold(g_log_lock);
  return std::move(g_demuxer_log);
}

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepLastError); });
}

// The libraries' last complaint since the previous call.
std::string TakeLastLog() {
  std::lock_guard<std::mutex> hold(g_log_lock);
  return std::move(g_last_log);
}

// The same as " (...)" after a message, or nothing.
std::string LastLog() {
  const std::string text = TakeLastLog();
  return text.empty() ? text : " (" + text + ")";
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

const char* MediaName(AVMediaType type) {
  const char* name = av_get_media_type_string(type);
  return name ? name : "unknown";
}

// Bytes in memory as an FFmpeg stream, with seeking, which containers with
// their index at the end need.
struct MemoryStream {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  static int Read(void* opaque, uint8_t* buffer, int n) {
    auto* m = static_cast<MemoryStream*>(opaque);
    const size_t got = std::min(static_cast<size_t>(n), m->size - m->pos);
    if (got == 0) return AVERROR_EOF;
    memcpy(buffer, m->data + m->pos, got);
    m->pos += got;
    return static_cast<int>(got);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemoryStream*>(opaque);
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m->size);
    int64_t to = offset;
    whence &= ~AVSEEK_FORCE;
    if (whence == SEEK_CUR) to += static_cast<int64_t>(m->pos);
    else if (whence == SEEK_END) to += static_cast<int64_t>(m->size);
    else if (whence != SEEK_SET) return AVERROR(EINVAL);
    if (to < 0 || to > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
    m->pos = static_cast<size_t>(to);
    return to;
  }
};

class AvInput : public VideoInput {
 public:
  AvInput(std::string name, bool quant_tables) : name_(std::move(name)), quant_tables_(quant_tables) {}
  ~AvInput() override {
    sws_freeContext(scaler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  // url: what libavformat opens; memory: bytes to read instead of a file.
  bool Open(const std::string& url, const uint8_t* data, size_t size, int threads, std::string* error);

  ReadStatus Read(Picture* picture) override;
  std::string error() const override { return error_; }
  std::string name() const override { return name_; }
  bool FrameTimes(int64_t* start, int64_t* stop) const override {
    *start = start_;
    *stop = stop_;
    return true;
  }
  const QuantTable* FrameQuantTable() const override { return table_.entries.empty() ? nullptr : &table_; }
  std::vector<std::string> TakeWarnings() override { return std::move(warnings_); }

 private:
  bool Fail(std::string* error, const std::string& message) {
    *error = name_ + ": " + message;
    return false;
  }
  ReadStatus Error(const std::string& message) {
    error_ = message;
    return ReadStatus::kError;
  }
  // The steps of Open, each false with *error set when it fails.
  bool AllocateContexts(const uint8_t* data, size_t size, std::string* error);
  bool OpenContainer(const std::string& url, bool from_memory, std::string* error);
  // The first video stream that is not a cover picture.
  bool FindVideoStream(std::string* error);
  bool OpenDecoder(int threads, std::string* error);
  bool DecodeFirstPicture(std::string* error);
  // info_ from the stream and its first picture.
  void DescribeInput();
  void DescribeY4mTags();

  // The next decoded frame into frame_: 1 a frame, 0 the end, -1 a fault
  // (error_ set). A frame the decoder refuses is skipped with a warning.
  int Decode();
  // The container has no more packets (code says why): the decoder is
  // drained, and a file cut short is noted as the fault to report.
  void EndOfPackets(int code);
  void Skipped(int code);
  // frame_ as the next picture, with its quantiser table and times.
  ReadStatus Take(Picture* picture);
  ReadStatus CopyPicture(Picture* picture);
  void ExportTable();
  // start_ and stop_ of frame_, in 100 ns units from the first frame.
  void TimeFrame();
  std::string FrameName() const { return "frame " + std::to_string(delivered_ + 1); }

  std::string name_;
  bool quant_tables_;
  MemoryStream memory_{nullptr, 0};
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int stream_ = -1;
  AVRational time_base_{0, 1};
  int64_t period_ = 0;  // one frame at the stream's rate, 100 ns units
  bool draining_ = false;
  bool have_frame_ = false;  // frame_ holds the frame Open decoded ahead
  std::string fault_;        // a read error, reported once the decoder has given what it holds
  uint64_t delivered_ = 0;
  uint64_t skipped_ = 0;
  std::string skip_reason_;  // why the last frame was skipped
  bool counted_ = false;     // the skipped frames' count was told
  uint64_t packets_ = 0;  // of the video stream, read so far
  int64_t first_ts_ = AV_NOPTS_VALUE;
  int64_t start_ = 0, stop_ = 0;
  QuantTable table_;
  std::vector<QuantBlock> blocks_;
  std::vector<std::string> warnings_;
  std::string error_;
};

bool AvInput::Open(const std::string& url, const uint8_t* data, size_t size, int threads, std::string* error) {
  QuietLibraries();
  TakeLastLog();
  if (!AllocateContexts(data, size, error) || !OpenContainer(url, data != nullptr, error) || !FindVideoStream(error) ||
      !OpenDecoder(threads, error) || !DecodeFirstPicture(error))
    return false;
  DescribeInput();
  return true;
}

bool AvInput::AllocateContexts(const uint8_t* data, size_t size, std::string* error) {
  format_ = avformat_alloc_context();
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!format_ || !packet_ || !frame_) return Fail(error, "out of memory");
  if (!data) return true;
  memory_ = {data, size};
  constexpr int kBufferBytes = 4096;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  io_ = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, &memory_, MemoryStream::Read, nullptr, MemoryStream::Seek)
               : nullptr;
  if (!io_) {
    av_free(buffer);
    return Fail(error, "out of memory");
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool AvInput::OpenContainer(const std::string& url, bool from_memory, std::string* error) {
  // A file name is only ever a local file: a name that reads as a protocol
  // ("concat:", "http:") must not open anything else, and nor may a
  // playlist inside the file (the demuxers that open other files are left
  // out). Memory input opens nothing at all.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", from_memory ? "none" : "file", 0);
  av_dict_set(&options, "format_whitelist", SelfContainedFormats().c_str(), 0);
  int code = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (code < 0) {
    if (code == AVERROR_INVALIDDATA)
      return Fail(error, "not a video file that this build reads (no container format recognised)");
    // The libraries' own complaint says more than a bare error code.
    const std::string said = TakeLastLog();
    if (said.find("not on whitelist") != std::string::npos)
      return Fail(error, "a playlist or list of other files, which is not opened: name the video file itself");
    return Fail(error, "cannot open: " + (said.empty() ? ErrorText(code) : said));
  }
  code = avformat_find_stream_info(format_, nullptr);
  if (code < 0) return Fail(error, "cannot read the file's streams: " + ErrorText(code) + LastLog());
  return true;
}

bool AvInput::FindVideoStream(std::string* error) {
  std::string found;  // the kinds of stream met before, for the message
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVStream* s = format_->streams[i];
    // A cover picture is a one-picture stream beside the audio, not video.
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      stream_ = static_cast<int>(i);
      break;
    }
    const std::string type = s->disposition & AV_DISPOSITION_ATTACHED_PIC ? "cover picture" : MediaName(s->codecpar->codec_type);
    if (found.find(type) == std::string::npos) found += (found.empty() ? "" : ", ") + type;
  }
  if (stream_ < 0)
    return Fail(error, "no video stream in the file" + (found.empty() ? std::string() : " (it holds " + found + ")"));
  const AVCodecParameters* par = format_->streams[stream_]->codecpar;
  if (par->width > static_cast<int>(kMaxSide) || par->height > static_cast<int>(kMaxSide))
    return Fail(error, "picture size " + std::to_string(par->width) + "x" + std::to_string(par->height) +
                           " is too large (at most " + std::to_string(kMaxSide) + " on a side)");
  return true;
}

bool AvInput::OpenDecoder(int threads, std::string* error) {
  const AVStream* st = format_->streams[stream_];
  const AVCodecParameters* par = st->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  const char* codec_name = avcodec_get_name(par->codec_id);
  if (!codec) return Fail(error, std::string("the video stream's codec (") + codec_name + ") has no decoder here");
  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_ || avcodec_parameters_to_context(decoder_, par) < 0) return Fail(error, "out of memory");
  decoder_->pkt_timebase = st->time_base;
  decoder_->thread_count = threads;
  // FFmpeg's frame-threaded H.264 decoder copies a picture's quantisers out
  // when another thread may still be decoding that picture, and hands on a
  // table that is partly or wholly zero: its tables come only with slice
  // threads. The MPEG family's tables are whole with frame threads.
  decoder_->thread_type = quant_tables_ && par->codec_id == AV_CODEC_ID_H264 ? FF_THREAD_SLICE : FF_THREAD_FRAME;
  // The decoder refuses a picture beyond the tool's bound before it
  // allocates one, whatever a stream header claims.
  decoder_->max_pixels = int64_t{kMaxSide} * kMaxSide;
  if (quant_tables_) decoder_->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
  const int code = avcodec_open2(decoder_, codec, nullptr);
  if (code < 0)
    return Fail(error, std::string("cannot open the ") + codec_name + " decoder: " + ErrorText(code) + LastLog());
  time_base_ = st->time_base;
  return true;
}

bool AvInput::DecodeFirstPicture(std::string* error) {
  // The size and format come from the first picture itself: a stream
  // header may leave them out or differ.
  const int got = Decode();
  if (got < 0) return Fail(error, error_);
  if (got == 0) {
    if (skipped_)
      return Fail(error, std::string("no frame of the video stream (") +
                             avcodec_get_name(format_->streams[stream_]->codecpar->codec_id) +
                             ") could be decoded: " + skip_reason_);
    return Fail(error, "the video stream holds no frames");
  }
  have_frame_ = true;
  const std::string shown = std::to_string(frame_->width) + "x" + std::to_string(frame_->height);
  if (frame_->width > static_cast<int>(kMaxSide) || frame_->height > static_cast<int>(kMaxSide))
    return Fail(error, "picture size " + shown + " is too large (at most " + std::to_string(kMaxSide) + " on a side)");
  if (frame_->width % 2 || frame_->height % 2)
    return Fail(error, "odd picture size " + shown + " is not supported (4:2:0 needs even sides)");
  return true;
}

void AvInput::DescribeInput() {
  AVStream* st = format_->streams[stream_];
  AVRational rate = av_guess_frame_rate(format_, st, nullptr);
  if (rate.num <= 0 || rate.den <= 0 || av_cmp_q(rate, {10000000, 1}) > 0) rate = {25, 1};
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
  period_ = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), kEngineTimeBase), 1);
  info_.layout = Layout::Planar420;
  info_.quant_tables = quant_tables_;
  info_.width = static_cast<uint32_t>(frame_->width);
  info_.height = static_cast<uint32_t>(frame_->height);
  info_.rate_num = static_cast<uint32_t>(rate.num);
  info_.rate_den = static_cast<uint32_t>(rate.den);
  DescribeY4mTags();
  if (st->nb_frames > 0) info_.frames = st->nb_frames;
  else if (st->duration > 0) info_.frames = av_rescale_q(st->duration, st->time_base, av_inv_q(rate));
  else if (format_->duration > 0) info_.frames = av_rescale_q(format_->duration, AV_TIME_BASE_Q, av_inv_q(rate));
}

void AvInput::DescribeY4mTags() {
  AVStream* st = format_->streams[stream_];
  Y4mHeader& h = info_.y4m;
  h.width = info_.width;
  h.height = info_.height;
  h.rate_num = info_.rate_num;
  h.rate_den = info_.rate_den;
  // The interlacing tag and sample aspect that FFmpeg's own Y4M output
  // gives the same stream.
  const int fields = EnumValue(st->codecpar->field_order);
  h.interlace = fields == AV_FIELD_TT || fields == AV_FIELD_TB   ? 't'
                : fields == AV_FIELD_BB || fields == AV_FIELD_BT ? 'b'
                                                                 : 'p';
  // Where chroma sits, named as Y4M names it.
  const int siting = EnumValue(frame_->chroma_location);
  if (siting == AVCHROMA_LOC_LEFT) h.colour_space = "420mpeg2";
  else if (siting == AVCHROMA_LOC_TOPLEFT) h.colour_space = "420paldv";
  else h.colour_space = "420jpeg";
  const AVRational aspect = av_guess_sample_aspect_ratio(format_, st, frame_);
  h.has_aspect = true;
  h.aspect_num = aspect.num > 0 && aspect.den > 0 ? static_cast<uint32_t>(aspect.num) : 0;
  h.aspect_den = aspect.num > 0 && aspect.den > 0 ? static_cast<uint32_t>(aspect.den) : 0;
}

void AvInput::Skipped(int code) {
  ++skipped_;
  skip_reason_ = ErrorText(code) + LastLog();
  if (skipped_ > kMaxNamedSkips) return;
  // With frame threads the decoder cannot say which frame it was.
  std::string text = "a frame could not be decoded and is skipped: " + skip_reason_;
  if (skipped_ == kMaxNamedSkips) text += "; further skipped frames are counted, not named";
  warnings_.push_back(text);
}

void AvInput::EndOfPackets(int code) {
  // The end of the file, or a read fault: what the decoder still holds
  // comes out first. An end that the container reader complains about,
  // or that comes before the frames its header counts, is the file cut
  // short.
  const std::string complaint = TakeDemuxerLog();
  const int64_t announced = format_->streams[stream_]->nb_frames;
  if (!fault_.empty())
    ;
  else if (code != AVERROR_EOF)
    fault_ = "read error: " + ErrorText(code) + LastLog();
  else if (!complaint.empty())
    fault_ = "the file is truncated or damaged (" + complaint + ")";
  else if (announced > 0 && packets_ < static_cast<uint64_t>(announced))
    fault_ = "the file is truncated: its header counts " + std::to_string(announced) + " frames and it holds " +
             std::to_string(packets_);
  draining_ = true;
  avcodec_send_packet(decoder_, nullptr);
}

int AvInput::Decode() {
  for (;;) {
    int code = avcodec_receive_frame(decoder_, frame_);
    if (code == 0) return 1;
    if (code == AVERROR_EOF) {
      if (skipped_ > kMaxNamedSkips && !counted_) {
        counted_ = true;
        warnings_.push_back(std::to_string(skipped_) + " frames in all could not be decoded and were skipped");
      }
      if (!fault_.empty()) {
        error_ = fault_;
        return -1;
      }
      return 0;
    }
    if (code != AVERROR(EAGAIN)) {
      // With frame threads a picture's fault surfaces here: that picture is
      // lost, the decoder goes on.
      Skipped(code);
      if (code == AVERROR(ENOMEM)) {
        error_ = "out of memory while decoding";
        return -1;
      }
      continue;
    }
    if (draining_) return 0;  // a decoder that ends without saying so
    TakeDemuxerLog();
    code = av_read_frame(format_, packet_);
    if (code < 0) {
      EndOfPackets(code);
      continue;
    }
    if (packet_->stream_index == stream_) {
      ++packets_;
      // A packet the container itself knows to be cut short is the
      // file's end come early.
      if ((packet_->flags & AV_PKT_FLAG_CORRUPT) && avio_feof(format_->pb) && fault_.empty())
        fault_ = "the file is truncated: its last frame is incomplete";
      code = avcodec_send_packet(decoder_, packet_);
      if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF) Skipped(code);
    }
    av_packet_unref(packet_);
  }
}

void AvInput::ExportTable() {
  table_.entries.clear();
  if (!quant_tables_) return;
  const AVFrameSideData* sd = av_frame_get_side_data(frame_, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
  if (!sd) return;
  const auto* params = reinterpret_cast<const AVVideoEncParams*>(sd->data);
  DecoderScale scale;
  if (params->type == AV_VIDEO_ENC_PARAMS_H264) scale = DecoderScale::kH264;
  else if (params->type == AV_VIDEO_ENC_PARAMS_MPEG2) scale = DecoderScale::kMpeg2;
  else return;  // a scale of neither kind the engine reads (VP9's 0..255)
  if (params->nb_blocks == 0 || params->blocks_offset + uint64_t{params->nb_blocks} * params->block_size > sd->size)
    return;
  blocks_.resize(params->nb_blocks);
  for (unsigned i = 0; i < params->nb_blocks; ++i) {
    const AVVideoBlockParams* b = av_video_enc_params_block(const_cast<AVVideoEncParams*>(params), i);
    blocks_[i] = {b->src_x, b->src_y, b->w, b->h, params->qp + b->delta_qp};
  }
  BuildQuantTable(scale, blocks_.data(), blocks_.size(), info_.width, info_.height, &table_);
}

ReadStatus AvInput::CopyPicture(Picture* picture) {
  const uint32_t width = static_cast<uint32_t>(frame_->width), height = static_cast<uint32_t>(frame_->height);
  if (width != info_.width || height != info_.height)
    return Error(FrameName() + " changes the picture size from " + std::to_string(info_.width) + "x" +
                 std::to_string(info_.height) + " to " + std::to_string(width) + "x" + std::to_string(height) +
                 ", which the engine cannot follow mid-stream");
  if (picture->layout() != Layout::Planar420 || picture->width() != width || picture->height() != height)
    picture->Allocate(Layout::Planar420, width, height);
  const auto format = static_cast<AVPixelFormat>(frame_->format);
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    av_image_copy_plane(picture->y(), static_cast<int>(picture->pitch()), frame_->data[0], frame_->linesize[0],
                        static_cast<int>(width), static_cast<int>(height));
    av_image_copy_plane(picture->u(), static_cast<int>(picture->chroma_pitch()), frame_->data[1],
                        frame_->linesize[1], static_cast<int>(width / 2), static_cast<int>(height / 2));
    av_image_copy_plane(picture->v(), static_cast<int>(picture->chroma_pitch()), frame_->data[2],
                        frame_->linesize[2], static_cast<int>(width / 2), static_cast<int>(height / 2));
    return ReadStatus::kFrame;
  }
  // Any other layout or depth becomes 8-bit 4:2:0 the way FFmpeg's own
  // tools convert it by default.
  scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, format, frame_->width, frame_->height,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) {
    const char* fmt_name = av_get_pix_fmt_name(format);
    return Error(FrameName() + ": cannot convert pixel format " + (fmt_name ? fmt_name : "unknown") +
                 " to 8-bit 4:2:0");
  }
  uint8_t* planes[4] = {picture->y(), picture->u(), picture->v(), nullptr};
  const int pitches[4] = {static_cast<int>(picture->pitch()), static_cast<int>(picture->chroma_pitch()),
                          static_cast<int>(picture->chroma_pitch()), 0};
  sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, pitches);
  return ReadStatus::kFrame;
}

void AvInput::TimeFrame() {
  // Times from the stream's clock, counted from its first frame; a frame
  // without a time, or with one that goes back, follows the frame before.
  const int64_t ts = frame_->best_effort_timestamp;
  int64_t start = stop_;
  int64_t since = 0;
  if (ts != AV_NOPTS_VALUE) {
    if (first_ts_ == AV_NOPTS_VALUE) first_ts_ = ts;
    // A damaged stream's times can lie anywhere: such a frame follows the
    // one before it rather than overflow.
    if (!__builtin_sub_overflow(ts, first_ts_, &since)) {
      const int64_t at = av_rescale_q(since, time_base_, kEngineTimeBase);
      if (delivered_ == 0 || at >= stop_) start = at;
    }
  }
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  const int64_t duration = frame_->duration;
#else
  const int64_t duration = frame_->pkt_duration;
#endif
  const int64_t length = duration > 0 ? av_rescale_q(duration, time_base_, kEngineTimeBase) : 0;
  start_ = start;
  if (__builtin_add_overflow(start, length > 0 ? length : period_, &stop_)) stop_ = INT64_MAX;
}

ReadStatus AvInput::Take(Picture* picture) {
  const ReadStatus copied = CopyPicture(picture);
  if (copied != ReadStatus::kFrame) return copied;
  ExportTable();
  TimeFrame();
  ++delivered_;
  av_frame_unref(frame_);
  return ReadStatus::kFrame;
}

ReadStatus AvInput::Read(Picture* picture) {
  if (!error_.empty()) return ReadStatus::kError;
  if (!have_frame_) {
    const int got = Decode();
    if (got < 0) return ReadStatus::kError;
    if (got == 0) return ReadStatus::kEnd;
  }
  have_frame_ = false;
  return Take(picture);
}

}  // namespace

std::unique_ptr<VideoInput> OpenAvInput(const std::string& path, bool quant_tables, std::string* error) {
  // The same words as the other inputs for a file that cannot be opened.
  if (!OpenFileSource(path, error)) return nullptr;
  auto input = std::make_unique<AvInput>(path, quant_tables);
  if (!input->Open("file:" + path, nullptr, 0, 0, error)) return nullptr;
  return input;
}

std::unique_ptr<VideoInput> OpenAvInputFromMemory(const uint8_t* data, size_t size, bool quant_tables, int threads,
                                                  std::string* error) {
  static const uint8_t kNothing = 0;
  auto input = std::make_unique<AvInput>("memory", quant_tables);
  if (!input->Open("", size ? data : &kNothing, size, threads, error)) return nullptr;
  return input;
}

std::string AvLibraryVersions() {
  auto text = [](const char* name, unsigned v) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) +
           "." + std::to_string(AV_VERSION_MICRO(v));
  };
  return text("libavformat", avformat_version()) + ", " + text("libavcodec", avcodec_version()) + ", " +
         text("libavutil", avutil_version()) + ", " + text("libswscale", swscale_version());
}

}  // namespace zvtool
