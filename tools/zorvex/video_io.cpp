/*
 * Builds the frame source that the options name and the frame sink that an output spec names, so
 * that callers deal only with VideoInput and VideoOutput. OpenInput settles the format first,
 * refuses options that do not fit it, and only then opens the file; from there a reader turns
 * bytes into pictures, on a source that its input object owns. The inputs defined here also fill
 * in a Y4M header, which an output can take over. On the way out, a Y4M output holds its header
 * back until the first frame, whose duration goes through RateFactor to give the frame rate to
 * declare.
 */
#include "video_io.h"

#include <numeric>

#include "builtin_clip.h"
#include "byte_stream.h"
#include "raw_yuy2.h"
#include "zorvex.h"
#ifdef ZV_TOOL_FFMPEG
#include "av_input.h"
#endif

namespace zvtool {

namespace {

bool EndsWith(const std::string& text, const char* tail) {
  const std::string t = tail;
  // The length test has to come first: with a shorter text the subtraction would wrap round and
  // compare would throw on the position.
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// A header for inputs that have none, with the fields a Y4M header needs.
void FillPlainHeader(InputInfo* info) {
  // Starting from a fresh header leaves the colour space and X tags empty. Size and rate are
  // copied from info, so callers must set those first.
  info->y4m = Y4mHeader();
  info->y4m.width = info->width;
  info->y4m.height = info->height;
  info->y4m.rate_num = info->rate_num;
  info->y4m.rate_den = info->rate_den;
  info->y4m.interlace = 'p';
  info->y4m.has_aspect = true;
  info->y4m.aspect_num = 1;
  info->y4m.aspect_den = 1;
}

class Y4mInput : public VideoInput {
 public:
  // reader_ keeps a reference to the source, so source_ must stay declared before it: it is then
  // built first and destroyed last. The reader gets *source_ because the parameter is empty after
  // the move.
  explicit Y4mInput(std::unique_ptr<ByteSource> source) : source_(std::move(source)), reader_(*source_) {}
  bool Open(std::string* error) {
    if (!reader_.ReadHeader()) {
      *error = source_->name() + ": " + reader_.error();
      return false;
    }
    const Y4mHeader& h = reader_.header();
    info_.layout = Layout::Planar420;
    info_.width = h.width;
    info_.height = h.height;
    info_.rate_num = h.rate_num;
    info_.rate_den = h.rate_den;
    info_.y4m = h;
    // Asked for once the header line has been consumed, so that the bytes left are frames only.
    info_.frames = reader_.FramesLeftEstimate();
    return true;
  }
  ReadStatus Read(Picture* picture) override { return reader_.ReadFrame(picture); }
  std::string error() const override { return reader_.error(); }
  std::string name() const override { return source_->name(); }

 private:
  std::unique_ptr<ByteSource> source_;
  Y4mReader reader_;
};

class RawInput : public VideoInput {
 public:
  RawInput(std::unique_ptr<ByteSource> source, const Options& o)
      : source_(std::move(source)), reader_(*source_, o.raw_width, o.raw_height) {
    info_.layout = Layout::Packed422;
    info_.width = o.raw_width;
    info_.height = o.raw_height;
    info_.rate_num = o.raw_rate_num;
    info_.rate_den = o.raw_rate_den;
    info_.frames = reader_.FramesLeftEstimate();
    FillPlainHeader(&info_);
  }
  ReadStatus Read(Picture* picture) override { return reader_.ReadFrame(picture); }
  std::string error() const override { return reader_.error(); }
  std::string name() const override { return source_->name(); }

 private:
  std::unique_ptr<ByteSource> source_;
  RawYuy2Reader reader_;
};

class ClipInput : public VideoInput {
 public:
  ClipInput() {
    info_.width = BuiltinClip::kWidth;
    info_.height = BuiltinClip::kHeight;
    info_.rate_num = BuiltinClip::kRateNum;
    info_.rate_den = BuiltinClip::kRateDen;
    info_.frames = BuiltinClip::kFrames;
    FillPlainHeader(&info_);
  }
  ReadStatus Read(Picture* picture) override {
    // Frames are numbered from 0 to kFrames - 1. next_ stays at kFrames afterwards, so further
    // calls keep answering kEnd.
    if (next_ == BuiltinClip::kFrames) return ReadStatus::kEnd;
    clip_.Render(next_++, picture);
    return ReadStatus::kFrame;
  }
  std::string error() const override { return {}; }
  std::string name() const override { return "built-in clip"; }

 private:
  BuiltinClip clip_;
  uint32_t next_ = 0;
};

class NullOutput : public VideoOutput {
 public:
  bool Write(const Picture&, int64_t, int64_t) override { return true; }
  bool Finish() override { return true; }
  std::string error() const override { return {}; }
};

class Y4mOutput : public VideoOutput {
 public:
  Y4mOutput(std::unique_ptr<ByteSink> sink, const OutputSpec& spec) : sink_(std::move(sink)), spec_(spec) {}
  bool Write(const Picture& picture, int64_t start, int64_t stop) override {
    // The rate is fixed by the first frame alone. With 400000 units per input frame and a first
    // output frame of 200000, RateFactor gives 2, and a 25:1 header becomes 50:1; with two views
    // per frame it becomes 100:1.
    if (!writer_) Start(RateFactor(spec_.input_duration, stop - start) * spec_.views_per_frame);
    return writer_->WriteFrame(picture) || Failed();
  }
  bool Finish() override {
    if (!writer_) Start(spec_.fallback_factor * spec_.views_per_frame);
    // Does nothing when frames have already taken the header out with them.
    if (!writer_->WriteHeader()) return Failed();
    return sink_->Close() || Failed();
  }
  std::string error() const override { return error_; }

 private:
  void Start(uint32_t factor) {
    Y4mHeader h = spec_.header;
    // The product is formed in 64 bits, since a 32-bit numerator times the factor may not fit in
    // 32. For example, 30000:1001 doubled is 60000:1001, while 25:2 doubled is 50:2 and reduces to
    // 25:1.
    uint64_t num = uint64_t{h.rate_num} * factor, den = h.rate_den;
    const uint64_t divisor = std::gcd(num, den);
    num /= divisor, den /= divisor;
    // A numerator still too large after reduction leaves the input's own rate in the header. The
    // denominator needs no test, as dividing can only make it smaller.
    if (num <= 0xFFFFFFFFu) h.rate_num = static_cast<uint32_t>(num), h.rate_den = static_cast<uint32_t>(den);
    writer_ = std::make_unique<Y4mWriter>(*sink_, h);
  }
  // Returns false so that callers can write "|| Failed()": the message is recorded only when the
  // operation before it has failed.
  bool Failed() {
    error_ = "cannot write " + sink_->name() + ": " + sink_->error();
    return false;
  }
  std::unique_ptr<ByteSink> sink_;
  OutputSpec spec_;
  std::unique_ptr<Y4mWriter> writer_;
  std::string error_;
};

class RawOutput : public VideoOutput {
 public:
  explicit RawOutput(std::unique_ptr<ByteSink> sink) : sink_(std::move(sink)), writer_(*sink_) {}
  bool Write(const Picture& picture, int64_t, int64_t) override { return writer_.WriteFrame(picture) || Failed(); }
  bool Finish() override { return sink_->Close() || Failed(); }
  std::string error() const override { return error_; }

 private:
  bool Failed() {
    error_ = "cannot write " + sink_->name() + ": " + sink_->error();
    return false;
  }
  std::unique_ptr<ByteSink> sink_;
  RawYuy2Writer writer_;
  std::string error_;
};

}  // namespace

FileFormat ResolveFormat(FileFormat given, const std::string& path) {
  if (given != FileFormat::kAuto) return given;
  // Unlike OpenInput, this never answers kAuto for a name it does not know: everything else
  // becomes Y4M.
  return EndsWith(path, ".yuy2") || EndsWith(path, ".yuyv") ? FileFormat::kYuy2 : FileFormat::kY4m;
}

bool ReadsCompressedInput() {
#ifdef ZV_TOOL_FFMPEG
  return true;
#else
  return false;
#endif
}

std::string CompressedInputLibraries() {
#ifdef ZV_TOOL_FFMPEG
  return AvLibraryVersions();
#else
  return {};
#endif
}

std::unique_ptr<VideoInput> OpenInput(const Options& o, std::string* error) {
  const bool raw_options = o.raw_width || o.raw_rate_num;
  if (o.input.empty()) {
    // With no file named, the built-in clip is the input. Its size and rate are fixed, so options
    // describing a file are refused rather than ignored.
    if (raw_options || o.input_format != FileFormat::kAuto) {
      *error = "--size, --rate and --input-format describe an input file, and none was given";
      return nullptr;
    }
    return std::make_unique<ClipInput>();
  }
  // Standard input and the names of the tool's own formats keep their
  // readers; any other file goes to FFmpeg's, when this build has them.
  FileFormat format = o.input_format;
  // In a build without FFmpeg the last test below always holds, so kAuto cannot get past this
  // block there.
  if (format == FileFormat::kAuto) {
    if (EndsWith(o.input, ".yuy2") || EndsWith(o.input, ".yuyv")) format = FileFormat::kYuy2;
    else if (o.input == "-" || EndsWith(o.input, ".y4m") || !ReadsCompressedInput()) format = FileFormat::kY4m;
  }
  if (format != FileFormat::kYuy2 && raw_options) {
    *error = std::string("--size and --rate are for raw input: ") +
             (format == FileFormat::kY4m ? "a Y4M stream" : "a compressed file") + " carries its own size and rate";
    return nullptr;
  }
#ifdef ZV_TOOL_FFMPEG
  if (format == FileFormat::kAuto) {
    // The tables serve the deblocker alone, which these two features run.
    bool deblocking = false;
    for (const FeatureRequest& f : o.features) deblocking |= f.feature == FEATURE_DEBLOCK || f.feature == FEATURE_CLEANUP;
    return OpenAvInput(o.input, deblocking && !o.no_qp, error);
  }
#endif
  if (format == FileFormat::kYuy2) {
    if (!o.raw_width || !o.raw_rate_num) {
      *error = "raw YUY2 input needs --size WxH and --rate N[:D]";
      return nullptr;
    }
    if (o.raw_width % 2 || o.raw_height % 2 || o.raw_width > kMaxSide || o.raw_height > kMaxSide) {
      *error = "unsupported size " + std::to_string(o.raw_width) + "x" + std::to_string(o.raw_height) +
               " for raw input (even sides up to " + std::to_string(kMaxSide) + ")";
      return nullptr;
    }
    // Keeps a frame at least one 100 ns unit long: 10000000:1 just passes, 10000001:1 does not.
    // The product is taken in 64 bits to avoid overflow.
    if (uint64_t{o.raw_rate_num} > uint64_t{o.raw_rate_den} * 10000000u) {
      *error = "frame rate " + std::to_string(o.raw_rate_num) + ":" + std::to_string(o.raw_rate_den) + " is too high";
      return nullptr;
    }
  }
  std::unique_ptr<ByteSource> source = OpenFileSource(o.input, error);
  if (!source) return nullptr;
  if (format == FileFormat::kYuy2) {
    return std::make_unique<RawInput>(std::move(source), o);
  }
  // Held as a Y4mInput because Open is not part of VideoInput. The header must be read before the
  // object is handed out, or info() would be empty.
  auto y4m = std::make_unique<Y4mInput>(std::move(source));
  if (!y4m->Open(error)) return nullptr;
  return y4m;
}

uint32_t RateFactor(int64_t input_duration, int64_t output_duration) {
  if (input_duration <= 0 || output_duration <= 0 || output_duration > input_duration) return 1;
  // Adding half the divisor rounds to the nearest whole number: 333667 over 166833 gives 2.
  const int64_t factor = (input_duration + output_duration / 2) / output_duration;
  if (factor < 2 || factor > 16) return 1;
  // The engine divides durations with truncation: allow a unit per part.
  const int64_t slack = factor + input_duration / 100;
  // With those numbers the gap is 1 and the slack 2 + 3336, so the factor 2 stands. An input of
  // 300000 with an output of 200000 also rounds to 2, but its gap of -100000 is far outside the
  // slack and the answer is 1.
  const int64_t gap = input_duration - factor * output_duration;
  return (gap <= slack && gap >= -slack) ? static_cast<uint32_t>(factor) : 1;
}

std::unique_ptr<VideoOutput> OpenOutput(const OutputSpec& spec) {
  if (spec.path.empty()) return std::make_unique<NullOutput>();
  std::unique_ptr<ByteSink> sink = OpenFileSinkLater(spec.path);
  if (spec.format == FileFormat::kYuy2) return std::make_unique<RawOutput>(std::move(sink));
  return std::make_unique<Y4mOutput>(std::move(sink), spec);
}

}  // namespace zvtool
