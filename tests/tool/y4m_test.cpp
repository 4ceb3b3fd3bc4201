// The Y4M header parser, reader and writer of the zorvex tool.
#include "y4m.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "raw_yuy2.h"

namespace zvtool {
namespace {

// Works from the string's length rather than a terminating NUL, so zero bytes inside a generated
// payload are kept.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A 4:2:0 frame whose every byte tells where it came from: plane p, row r,
// column c holds (p * 97 + r * 31 + c * 7 + seed) & 0xFF.
std::string FramePayload(uint32_t w, uint32_t h, int seed) {
  // The three planes follow one another, rows packed without padding, as they lie in a stream
  // after the FRAME line. For even sizes that is w * h * 3 / 2 bytes: 6x4 gives 24 + 6 + 6 = 36.
  std::string out;
  const uint32_t dims[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
  for (int p = 0; p < 3; ++p)
    for (uint32_t r = 0; r < dims[p][1]; ++r)
      for (uint32_t c = 0; c < dims[p][0]; ++c) out += static_cast<char>((p * 97 + r * 31 + c * 7 + seed) & 0xFF);
  return out;
}

// The reading side of FramePayload: the same formula, but each row is found through the plane's
// pitch, so padded rows pass as long as the visible bytes are right. A failed ASSERT_EQ leaves
// only this helper; the calling test runs on.
void ExpectPayload(const Picture& pic, int seed) {
  const uint32_t w = pic.width(), h = pic.height();
  const uint8_t* planes[3] = {pic.y(), pic.u(), pic.v()};
  const uint32_t pitches[3] = {pic.pitch(), pic.chroma_pitch(), pic.chroma_pitch()};
  const uint32_t dims[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
  for (int p = 0; p < 3; ++p)
    for (uint32_t r = 0; r < dims[p][1]; ++r)
      for (uint32_t c = 0; c < dims[p][0]; ++c)
        ASSERT_EQ(planes[p][r * pitches[p] + c], (p * 97 + r * 31 + c * 7 + seed) & 0xFF)
            << "plane " << p << " row " << r << " column " << c;
}

// Each line is parsed, compared field by field, then written by FormatY4mHeader and parsed again,
// so the two functions are checked against each other as well as against the table.
TEST(Y4mHeader, ParsesEveryTag) {
  struct Case {
    const char* line;
    uint32_t w, h, num, den;
    char interlace;
    bool has_aspect;
    uint32_t an, ad;
    const char* cs;
    std::vector<std::string> x;
  };
  // A tag that is absent shows as 0, false or an empty string. A0:0 still counts as a given
  // aspect, with has_aspect true and both numbers 0. Extensions are listed without their leading
  // X, so a lone X yields one empty string.
  const Case cases[] = {
      {"YUV4MPEG2 W640 H360 F30:1", 640, 360, 30, 1, 0, false, 0, 0, "", {}},
      {"YUV4MPEG2 W720 H576 F25:1 It A16:15 C420paldv XYSCSS=420PALDV XCOLORRANGE=LIMITED", 720, 576, 25, 1, 't',
       true, 16, 15, "420paldv", {"YSCSS=420PALDV", "COLORRANGE=LIMITED"}},
      {"YUV4MPEG2 W2 H2 F30000:1001 Ip A0:0 C420jpeg", 2, 2, 30000, 1001, 'p', true, 0, 0, "420jpeg", {}},
      {"YUV4MPEG2 H480 W720 F24000:1001 Ib C420mpeg2", 720, 480, 24000, 1001, 'b', false, 0, 0, "420mpeg2", {}},
      {"YUV4MPEG2 W64 H32 F1:1 Im C420 X", 64, 32, 1, 1, 'm', false, 0, 0, "420", {""}},
      {"YUV4MPEG2 W64 H32 F1:1 I?", 64, 32, 1, 1, '?', false, 0, 0, "", {}},
      // Extra spaces, tags of later versions, and a rate given twice (the
      // later one holds; a size given twice is refused).
      {"YUV4MPEG2  W16 H8  F50:1 Znew F60:1 ", 16, 8, 60, 1, 0, false, 0, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Y4mHeader h;
    ASSERT_EQ(ParseY4mHeader(c.line, &h), "");
    EXPECT_EQ(h.width, c.w);
    EXPECT_EQ(h.height, c.h);
    EXPECT_EQ(h.rate_num, c.num);
    EXPECT_EQ(h.rate_den, c.den);
    EXPECT_EQ(h.interlace, c.interlace);
    EXPECT_EQ(h.has_aspect, c.has_aspect);
    EXPECT_EQ(h.aspect_num, c.an);
    EXPECT_EQ(h.aspect_den, c.ad);
    EXPECT_EQ(h.colour_space, c.cs);
    EXPECT_EQ(h.extensions, c.x);
    // What the writer makes of it reads back the same.
    std::string line = FormatY4mHeader(h);
    // The parser takes the line without its newline while the writer ends with one, so it is
    // checked and removed before the second parse. ASSERT rather than EXPECT, because pop_back
    // would otherwise drop a character of the last tag.
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    Y4mHeader again;
    ASSERT_EQ(ParseY4mHeader(line, &again), "");
    // Compares the two records, not the two texts: extra spaces, the Z tag and the first of two
    // rates do not come back in the written line.
    EXPECT_TRUE(again == h) << line;
  }
}

// Each message is searched for as a substring, so an entry may give only the telling part. Where
// both the layout and the depth are unsupported, as in C444p12, the depth is what is reported.
TEST(Y4mHeader, RefusesWhatItCannotRead) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"YUV4MPEG W64 H32 F25:1", "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2W64 H32 F25:1", "not a YUV4MPEG2 stream"},
      {"\x1a\x45\xdf\xa3 matroska", "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 H32 F25:1", "the header has no width (W tag)"},
      {"YUV4MPEG2 W64 F25:1", "the header has no height (H tag)"},
      {"YUV4MPEG2 W64 H32", "the header has no frame rate (F tag)"},
      {"YUV4MPEG2 Wabc H32 F25:1", "bad width tag \"Wabc\""},
      {"YUV4MPEG2 W-64 H32 F25:1", "bad width tag"},
      {"YUV4MPEG2 W64 H99999999999 F25:1", "bad height tag"},
      {"YUV4MPEG2 W64 H32 F25", "bad frame rate tag \"F25\""},
      {"YUV4MPEG2 W64 H32 F25:x", "bad frame rate tag"},
      {"YUV4MPEG2 W64 H32 F0:0", "unknown frame rate F0:0"},
      {"YUV4MPEG2 W64 H32 F25:0", "unknown frame rate F25:0"},
      {"YUV4MPEG2 W64 H32 F20000000:1", "frame rate F20000000:1 is too high"},
      {"YUV4MPEG2 W64 H32 F25:1 Ix", "bad interlace tag \"Ix\""},
      {"YUV4MPEG2 W64 H32 F25:1 Ipp", "bad interlace tag"},
      {"YUV4MPEG2 W64 H32 F25:1 A1", "bad aspect tag \"A1\""},
      {"YUV4MPEG2 W64 H32 F25:1 A4:0", "bad aspect tag"},
      {"YUV4MPEG2 W64 H32 F25:1 C422", "unsupported colour space C422: zorvex reads 8-bit 4:2:0 only"},
      {"YUV4MPEG2 W64 H32 F25:1 C444", "unsupported colour space C444"},
      {"YUV4MPEG2 W64 H32 F25:1 Cmono", "unsupported colour space Cmono"},
      {"YUV4MPEG2 W64 H32 F25:1 C444alpha", "unsupported colour space C444alpha"},
      {"YUV4MPEG2 W64 H32 F25:1 C420p10", "unsupported bit depth 10 (colour space C420p10)"},
      {"YUV4MPEG2 W64 H32 F25:1 C444p12", "unsupported bit depth 12"},
      {"YUV4MPEG2 W64 H32 F25:1 Cmono16", "unsupported bit depth 16"},
      {"YUV4MPEG2 W0 H32 F25:1", "bad picture size 0x32"},
      {"YUV4MPEG2 W641 H360 F25:1", "odd picture size 641x360 is not supported"},
      {"YUV4MPEG2 W640 H361 F25:1", "odd picture size 640x361"},
      {"YUV4MPEG2 W20000 H32 F25:1", "picture size 20000x32 is too large (at most 16384 on a side)"},
      {"YUV4MPEG2 W64 H32 F25:1 W128", "the header has more than one width tag (W)"},
      {"YUV4MPEG2 W64 H32 H32 F25:1", "the header has more than one height tag (H)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Y4mHeader h;
    // A marker value that no line in the table asks for, so a parser that stored the width before
    // finding a later error would be caught below.
    h.width = 7;
    const std::string message = ParseY4mHeader(c.line, &h);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The message has to stay on one line.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(h.width, 7u) << "a refused header must leave the record alone";
  }
}

// Compares the exact text, which the round trip in ParsesEveryTag cannot do: a different tag order
// would parse back to an equal record.
TEST(Y4mHeader, WritesTheTagsInTheirUsualOrder) {
  Y4mHeader h;
  h.width = 1920;
  h.height = 1080;
  h.rate_num = 60000;
  h.rate_den = 1001;
  h.interlace = 'p';
  h.has_aspect = true;
  h.aspect_num = 1;
  h.aspect_den = 1;
  h.colour_space = "420jpeg";
  h.extensions = {"YSCSS=420JPEG"};
  EXPECT_EQ(FormatY4mHeader(h), "YUV4MPEG2 W1920 H1080 F60000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG\n");
  // With only size and rate set, the optional tags are left out altogether rather than written
  // with empty values.
  Y4mHeader bare;
  bare.width = 64, bare.height = 32, bare.rate_num = 25, bare.rate_den = 1;
  EXPECT_EQ(FormatY4mHeader(bare), "YUV4MPEG2 W64 H32 F25:1\n");
}

TEST(Y4mReader, ReadsFramesWithAndWithoutTags) {
  const std::string stream = "YUV4MPEG2 W6 H4 F25:1 Im\n" + std::string("FRAME\n") + FramePayload(6, 4, 1) +
                             "FRAME Ib Xfield=2\n" + FramePayload(6, 4, 2) + "FRAME Ip\n" + FramePayload(6, 4, 3);
  const std::vector<uint8_t> bytes = Bytes(stream);
  MemorySource source(bytes.data(), bytes.size());
  Y4mReader reader(source);
  ASSERT_TRUE(reader.ReadHeader()) << reader.error();
  // Each frame takes at least 6 + 36 = 42 bytes. The tags on the second and third FRAME lines add
  // 12 + 3 bytes, less than another frame, so the answer is still 3.
  EXPECT_EQ(reader.FramesLeftEstimate(), 3);
  Picture pic;
  // Expected tags exclude the word FRAME, the space after it and the newline; a bare FRAME line
  // gives an empty string, also right after the stream header's own Im.
  const char* tags[] = {"", "Ib Xfield=2", "Ip"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.ReadFrame(&pic), ReadStatus::kFrame) << reader.error();
    EXPECT_EQ(reader.frame_tags(), tags[i]);
    ExpectPayload(pic, i + 1);
  }
  // Running out of bytes exactly between frames is a normal end, not an error, and does not raise
  // the count.
  EXPECT_EQ(reader.ReadFrame(&pic), ReadStatus::kEnd);
  EXPECT_EQ(reader.frames_read(), 3u);
}

// A source that does not know its size, as a pipe.
class PipeSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  // Only the reported size differs from MemorySource; the bytes are the same, so both kinds of
  // source must give the same results in the tests below.
  int64_t remaining() const override { return -1; }
};

// A picture is allocated once its bytes have come: a header (or a raw
// input's --size) that promises a huge one costs nothing when the stream
// ends first, from a file or a pipe, and the pipe's first frame still reads
// whole.
TEST(Y4mReader, AllocatesAPictureOnlyForItsBytes) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "file");
    // The header promises 16384 * 16384 * 3 / 2 = 402653184 bytes of picture, and 1000 follow.
    const std::vector<uint8_t> huge = Bytes("YUV4MPEG2 W16384 H16384 F25:1\nFRAME\n" + std::string(1000, '\x10'));
    std::unique_ptr<MemorySource> source = pipe ? std::make_unique<PipeSource>(huge.data(), huge.size())
                                                : std::make_unique<MemorySource>(huge.data(), huge.size());
    Y4mReader reader(*source);
    ASSERT_TRUE(reader.ReadHeader()) << reader.error();
    Picture pic;
    EXPECT_EQ(reader.ReadFrame(&pic), ReadStatus::kError);
    EXPECT_EQ(reader.error(), "frame 1 is truncated: 1000 of 402653184 bytes");
    // The picture was new before the failed read, so a null plane shows that nothing was allocated
    // for it.
    EXPECT_EQ(pic.y(), nullptr);

    // 100 KB frames: more than the first chunk of a staged read.
    const std::vector<uint8_t> two = Bytes("YUV4MPEG2 W320 H240 F25:1\nFRAME\n" + FramePayload(320, 240, 5) +
                                           "FRAME\n" + FramePayload(320, 240, 6));
    // Assigning here destroys the source that the first reader was built on; that reader is not
    // used again.
    source = pipe ? std::make_unique<PipeSource>(two.data(), two.size())
                  : std::make_unique<MemorySource>(two.data(), two.size());
    Y4mReader again(*source);
    ASSERT_TRUE(again.ReadHeader()) << again.error();
    // pic is the one left by the failed read, so this also checks that it can still be filled.
    for (int seed : {5, 6}) {
      ASSERT_EQ(again.ReadFrame(&pic), ReadStatus::kFrame) << again.error();
      ExpectPayload(pic, seed);
    }
    EXPECT_EQ(again.ReadFrame(&pic), ReadStatus::kEnd);

    // Raw YUY2, whose size comes from the command line, likewise.
    source = pipe ? std::make_unique<PipeSource>(huge.data(), huge.size())
                  : std::make_unique<MemorySource>(huge.data(), huge.size());
    // Raw input has no header to parse: the same bytes, Y4M text included, all count as picture
    // data. YUY2 takes two bytes a pixel, hence 16384 * 16384 * 2 = 536870912 expected.
    RawYuy2Reader raw(*source, 16384, 16384);
    Picture packed;
    EXPECT_EQ(raw.ReadFrame(&packed), ReadStatus::kError);
    EXPECT_EQ(raw.error(), "frame 1 is truncated: " + std::to_string(huge.size()) + " of 536870912 bytes");
    EXPECT_EQ(packed.y(), nullptr);
    std::vector<uint8_t> frames(2 * 320 * 240 * 2);
    // A row is 320 * 2 = 640 bytes. The i / 640 term makes row k start at k * 129 modulo 256, so
    // neighbouring rows differ, as do equal rows of the two frames; with i * 7 alone, every second
    // row would be the same.
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>(i * 7 + i / 640);
    source = pipe ? std::make_unique<PipeSource>(frames.data(), frames.size())
                  : std::make_unique<MemorySource>(frames.data(), frames.size());
    RawYuy2Reader two_raw(*source, 320, 240);
    for (int f = 0; f < 2; ++f) {
      ASSERT_EQ(two_raw.ReadFrame(&packed), ReadStatus::kFrame) << two_raw.error();
      // Packed pixels are all reached through y(). Rows are compared one at a time because the
      // picture's pitch may exceed the 640 bytes of a row, while the source has none between rows.
      for (uint32_t r = 0; r < 240; ++r)
        ASSERT_EQ(memcmp(packed.y() + r * packed.pitch(), &frames[(f * 240 + r) * 640], 640), 0) << r;
    }
    EXPECT_EQ(two_raw.ReadFrame(&packed), ReadStatus::kEnd);
  }
}

// Covers failures in the stream header and in later frames. Messages count frames from 1, so an
// error after one whole frame names frame 2.
TEST(Y4mReader, NamesTheProblemAndTheFrame) {
  const std::string header = "YUV4MPEG2 W8 H4 F25:1\n";
  const std::string frame = "FRAME\n" + FramePayload(8, 4, 0);  // 48 bytes of picture
  // What has arrived decides the message. "YUV4" is a correct beginning cut short, so it is
  // truncated, while 20000 letters a are no Y4M at all and are not called too long.
  // frame.substr(6) drops "FRAME\n", which puts picture bytes where a marker should be.
  const struct {
    std::string stream;
    int frames_before;  // whole frames read before the error
    const char* message;
  } cases[] = {
      {"", 0, "the input is empty"},
      {"YUV4MPEG2 W8 H4 F25:1", 0, "the stream header is truncated"},
      {"YUV4", 0, "the stream header is truncated"},
      {std::string("\x89PNG\r\n\x1a\n", 8), 0, "not a YUV4MPEG2 stream"},
      {std::string(20000, 'a'), 0, "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 " + std::string(20000, 'X'), 0, "the stream header is too long"},
      {"YUV4MPEG2 W8 H4 F25:1 C422\n", 0, "unsupported colour space C422"},
      {header + "FRAMX\n", 0, "frame 1: the FRAME marker is missing (found \"FRAMX\" where a frame should begin)"},
      {header + frame + frame.substr(6) + "\n", 1, "frame 2: the FRAME marker is missing (found \""},
      {header + frame + std::string(5000, '\x80'), 1, "frame 2: the FRAME marker is missing"},
      {header + frame + "FRAMES\n", 1, "frame 2: bad frame header \"FRAMES\""},
      {header + frame + "FRA", 1, "frame 2: the frame header is truncated"},
      {header + "FRAME " + std::string(5000, 'X'), 0, "frame 1: the frame header is too long"},
      {header + frame + frame.substr(0, 6 + 20), 1, "frame 2 is truncated: 20 of 48 bytes"},
      {header + frame + frame + "FRAME\n", 2, "frame 3 is truncated: 0 of 48 bytes"},
      {header + frame + frame.substr(0, 6 + 40), 1, "frame 2 is truncated: 40 of 48 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::vector<uint8_t> bytes = Bytes(c.stream);
    MemorySource source(bytes.data(), bytes.size());
    Y4mReader reader(source);
    std::string message;
    if (reader.ReadHeader()) {
      Picture pic;
      ReadStatus status;
      // The empty body is intended: whole frames are read and dropped until the status is
      // something else, which is then checked.
      while ((status = reader.ReadFrame(&pic)) == ReadStatus::kFrame) {
      }
      ASSERT_EQ(status, ReadStatus::kError);
      // The frame that failed is not counted.
      EXPECT_EQ(reader.frames_read(), static_cast<uint64_t>(c.frames_before));
    } else {
      // The header was refused, so the table entry must not expect frames.
      EXPECT_EQ(c.frames_before, 0);
    }
    // Both paths end here, as error() reports header and frame failures alike.
    EXPECT_NE(reader.error().find(c.message), std::string::npos) << reader.error();
  }
}

// Accepts a fixed number of writes, then fails every one.
class FailingSink : public ByteSink {
 public:
  // The limit counts calls to Write, not bytes, so a test using it depends on how the writer
  // divides its output.
  explicit FailingSink(int writes) : writes_left_(writes) {}
  bool Write(const uint8_t* src, size_t n) override {
    // A refused write stores nothing, so bytes holds just the accepted calls, and every later call
    // is refused too.
    if (writes_left_-- <= 0) return false;
    bytes.insert(bytes.end(), src, src + n);
    return true;
  }
  bool Close() override { return true; }
  std::string error() const override { return "No space left on device"; }
  const std::string& name() const override { return name_; }
  std::vector<uint8_t> bytes;

 private:
  int writes_left_;
  std::string name_ = "sink";
};

TEST(Y4mWriter, WritesWholeFramesThatReadBack) {
  Y4mHeader h;
  ASSERT_EQ(ParseY4mHeader("YUV4MPEG2 W10 H6 F24:1 Ip A1:1 C420jpeg", &h), "");
  // Pictures from the reader carry padded rows: none of the padding may
  // reach the file.
  std::vector<Picture> frames(3);
  std::string stream = FormatY4mHeader(h);
  // The expected file is built by hand with bare FRAME lines, so it can be compared with the
  // writer's output byte for byte.
  for (int i = 0; i < 3; ++i) stream += "FRAME\n" + FramePayload(10, 6, 10 * i);
  const std::vector<uint8_t> bytes = Bytes(stream);
  MemorySource source(bytes.data(), bytes.size());
  Y4mReader reader(source);
  ASSERT_TRUE(reader.ReadHeader());
  for (Picture& p : frames) ASSERT_EQ(reader.ReadFrame(&p), ReadStatus::kFrame);

  MemorySink sink;
  Y4mWriter writer(sink, h);
  // WriteHeader is not called here: the first WriteFrame has to put the header out by itself.
  for (const Picture& p : frames) ASSERT_TRUE(writer.WriteFrame(p));
  EXPECT_EQ(sink.bytes(), bytes);

  // A sink that fails after the header and one frame keeps exactly those.
  FailingSink failing(2);
  // Two accepted writes cover the header and one frame only if the writer passes each frame,
  // marker and picture together, in a single call. Splitting them would make the first WriteFrame
  // fail here.
  Y4mWriter partial(failing, h);
  EXPECT_TRUE(partial.WriteFrame(frames[0]));
  EXPECT_FALSE(partial.WriteFrame(frames[1]));
  // 6 bytes for "FRAME\n" and 60 + 15 + 15 = 90 for a 10x6 picture.
  const size_t one_frame = FormatY4mHeader(h).size() + 6 + 90;
  EXPECT_EQ(failing.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + one_frame));
}

// A stream without frames still needs its header, so the caller can ask for it directly; a
// repeated call succeeds but adds no bytes.
TEST(Y4mWriter, HeaderAloneForAnEmptyStream) {
  Y4mHeader h;
  ASSERT_EQ(ParseY4mHeader("YUV4MPEG2 W64 H32 F25:1", &h), "");
  MemorySink sink;
  Y4mWriter writer(sink, h);
  EXPECT_TRUE(writer.WriteHeader());
  EXPECT_TRUE(writer.WriteHeader());  // once only
  EXPECT_EQ(sink.bytes(), Bytes("YUV4MPEG2 W64 H32 F25:1\n"));
}

}  // namespace
}  // namespace zvtool
