// Frame dumps: the bytes that reach the files and the rows the monitor gets.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diag/zorvex_status.h"
#include "status_capture.h"

namespace {

namespace fs = std::filesystem;
using zvtest::CellText;
using zvtest::Recorder;

// A file that does not exist or open yields an empty vector, just like an empty file. The tests
// below lean on that when they expect nothing to be written. The stream iterators copy raw bytes
// without skipping whitespace.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The whole array is cleared first, so a shorter path leaves nothing of a longer one behind. The
// loop stops one short of the end to keep a terminator, which silently cuts a longer path.
// Characters are widened one by one, which suits plain ASCII paths.
void SetPath(char16_t (&out)[kStatusPathChars], const std::string& path) {
  std::fill(std::begin(out), std::end(out), u'\0');
  for (size_t i = 0; i < path.size() && i < kStatusPathChars - 1; ++i) out[i] = path[i];
}

// A picture with a distinct pattern in each plane.
struct Picture {
  // Sizes are in bytes. The planes start at 1, 100 and 200 and climb by 7, 3 and 5, wrapping at
  // 256, so swapped or shifted planes do not compare equal.
  Picture(size_t luma, size_t chroma) : y(luma), u(chroma), v(chroma) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(i * 3 + 100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 5 + 200);
  }
  // Y, then U, then V without gaps is the layout a dump file is expected to have.
  std::vector<uint8_t> Concat() const {
    std::vector<uint8_t> all(y);
    all.insert(all.end(), u.begin(), u.end());
    all.insert(all.end(), v.begin(), v.end());
    return all;
  }
  std::vector<uint8_t> y, u, v;
};

// Members are built in declaration order: the runtime folder comes first because folder_ lies
// inside it, and the recorder exists before the status object opens. Destruction runs the other
// way round.
class DumpTest : public ::testing::Test {
 protected:
  DumpTest() : folder_(runtime_.path() / "dumps") {
    fs::create_directories(folder_);
    status_.Open();
    status_.ReportGeneral(2);
    status_.PerformanceProfile = status_.Dump = 1;
    // Drops the messages sent by opening and by the general report, so that a test sees just the
    // rows of its own dumps.
    monitor_.Take();
  }
  zvtest::ScopedRuntimeFolder runtime_;
  Recorder monitor_;
  CZorvexStatus status_;
  fs::path folder_;
};

TEST_F(DumpTest, APictureAppendsItsThreeBlocksAndReportsItsGeometry) {
  const fs::path previous = fs::current_path();
  // The relative path is resolved against the working directory. That setting belongs to the whole
  // process, so it is put back before the checks.
  fs::current_path(folder_);
  SetPath(status_.DstDumpPath, "out.yuv");
  const Picture pic(480 * 720, 480 * 720 / 4);
  const uint8_t* planes[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
  // The arguments are height, then pitch; the last one selects the path, 1 for the destination and
  // 0 for the source. The second call must append to the file instead of replacing it.
  status_.DumpFrame(planes, 480, 720, 1);
  status_.DumpFrame(planes, 480, 720, 1);
  fs::current_path(previous);

  std::vector<uint8_t> want = pic.Concat();
  ASSERT_EQ(want.size(), 480u * 720u * 3 / 2);
  want.insert(want.end(), want.begin(), want.end());
  EXPECT_EQ(ReadAll(folder_ / "out.yuv"), want);
  const auto r = monitor_.TakeRecords();
  const uint16_t d = status_.DetailRow;
  // The heading sits at DetailRow, the source path one row below and the destination path two
  // below. The path cell ends in pitch and then height, the reverse of the argument order.
  EXPECT_EQ(CellText(r, d, 0), u"Dump Info:");
  EXPECT_EQ(CellText(r, d + 2, 0), u" Path");
  EXPECT_EQ(CellText(r, d + 2, 1), u"[1]: out.yuv_720_480");
}

// Each case has a file of its own, so its size is exactly what one call wrote. Chroma dimensions
// are halved one by one: 9 rows at pitch 64 give 576 luma bytes plus twice 4 * 32, 832 in all.
TEST_F(DumpTest, MissingPlanesAndEmptyGeometriesWriteNothingForThem) {
  const Picture pic(64 * 10, 64 * 10 / 4);
  struct Case {
    const char* name;
    bool y, u, v;
    int32_t height, pitch;
    size_t bytes;  // what the file grows by
  } cases[] = {
      {"whole", true, true, true, 10, 64, 960},
      {"odd rows", true, true, true, 9, 64, 576 + 2 * 4 * 32},
      {"packed", true, false, false, 10, 64, 640},
      {"no luma", false, true, true, 10, 64, 320},
      {"nothing", false, false, false, 10, 64, 0},
      {"no rows", true, true, true, 0, 64, 0},
      {"negative pitch", true, true, true, 10, -64, 0},
      {"negative rows", true, true, true, -10, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_ / (std::string(c.name) + ".yuv");
    SetPath(status_.SrcDumpPath, file.string());
    const uint8_t* planes[3] = {c.y ? pic.y.data() : nullptr, c.u ? pic.u.data() : nullptr,
                                c.v ? pic.v.data() : nullptr};
    status_.DumpFrame(planes, c.height, c.pitch, 0);
    EXPECT_EQ(ReadAll(file).size(), c.bytes);
    // The row goes out whatever was written.
    const auto r = monitor_.TakeRecords();
    // The numbers are reported as passed, sign included: a pitch of -64 with 10 rows ends in
    // _-64_10.
    const std::string tail = "_" + std::to_string(c.pitch) + "_" + std::to_string(c.height);
    EXPECT_EQ(CellText(r, status_.DetailRow + 1, 1),
              u"[0]: " + file.u16string() + std::u16string(tail.begin(), tail.end()));
  }
}

// A chroma plane holds (height / 2) x (pitch / 2) bytes: at an odd height or
// pitch the dump takes exactly the planes' bytes, not the guard bytes behind
// them, for the delivered picture and for the kept source alike.
TEST_F(DumpTest, OddHeightsAndPitchesDumpExactlyThePlanes) {
  // The guard value 165 lies outside the U values 1 to 13 and the V values 20 to 36, so a run past
  // a chroma plane cannot look like picture data.
  constexpr uint8_t kGuard = 0xA5;
  constexpr size_t kGuardBytes = 64;
  struct Case {
    int32_t height, pitch;
  } cases[] = {{65, 128}, {64, 337}, {9, 63}, {1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " rows at pitch " + std::to_string(c.pitch));
    const size_t luma = size_t(c.height) * c.pitch;
    // Each factor is halved before multiplying. 65 rows at pitch 128 give 32 * 64 = 2048 bytes,
    // while a quarter of the luma size would be 2080 and reach 32 bytes into the guard. One row
    // gives no chroma at all.
    const size_t chroma = size_t(c.height / 2) * (c.pitch / 2);
    // Y, U and V one after the other, each followed by guard bytes.
    std::vector<uint8_t> store(luma + 2 * chroma + 3 * kGuardBytes, kGuard);
    uint8_t* y = store.data();
    uint8_t* u = y + luma + kGuardBytes;
    uint8_t* v = u + chroma + kGuardBytes;
    for (size_t i = 0; i < luma; ++i) y[i] = static_cast<uint8_t>(i % 251);
    for (size_t i = 0; i < chroma; ++i) u[i] = static_cast<uint8_t>(i % 13 + 1);
    for (size_t i = 0; i < chroma; ++i) v[i] = static_cast<uint8_t>(i % 17 + 20);
    std::vector<uint8_t> want(y, y + luma);
    want.insert(want.end(), u, u + chroma);
    want.insert(want.end(), v, v + chroma);

    const fs::path dst = folder_ / "dst.yuv", src = folder_ / "src.yuv";
    // Dumps append and the names repeat from case to case, so the previous case's files have to go
    // first.
    fs::remove(dst);
    fs::remove(src);
    SetPath(status_.DstDumpPath, dst.string());
    SetPath(status_.SrcDumpPath, src.string());
    const uint8_t* planes[3] = {y, u, v};
    status_.DumpFrame(planes, c.height, c.pitch, 1);
    EXPECT_EQ(ReadAll(dst), want);
    PlaneSet input = {y, u, v, {}};
    // The kept source takes a second route to a file, and it must produce the same bytes as the
    // direct dump.
    status_.KeepSourcePicture(&input, c.height, c.pitch, FORMAT_PLANAR420);
    status_.DumpSourceFrame();
    EXPECT_EQ(ReadAll(src), want);
  }
}

TEST_F(DumpTest, PathsThatDoNotOpenWriteNothingButStillReport) {
  const Picture pic(16 * 4, 16);
  const uint8_t* planes[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
  status_.DumpFrame(planes, 4, 16, 0);  // empty source path
  SetPath(status_.DstDumpPath, folder_.string());  // a folder
  status_.DumpFrame(planes, 4, 16, 1);
  status_.DumpFrame(nullptr, 4, 16, 1);  // no planes: not even a row
  const auto r = monitor_.TakeRecords();
  // The six records come from the two calls that had planes.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(CellText(r, status_.DetailRow + 1, 1), u"[0]: _16_4");
  // Counts the folder's entries: a failed open must not leave even an empty file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

TEST_F(DumpTest, APathOf200CharactersIsUsedWhole) {
  // The extra 1 is the separator: a folder path of 40 characters gets a name of 159. The folder
  // path must be shorter than 199 characters, or the name is empty or the subtraction wraps.
  const std::string name(200 - folder_.string().size() - 1, 'n');
  const fs::path file = folder_ / name;
  ASSERT_EQ(file.string().size(), 200u);
  SetPath(status_.DstDumpPath, file.string());
  const Picture pic(32 * 2, 16);
  const uint8_t* planes[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
  status_.DumpFrame(planes, 2, 32, 1);
  EXPECT_EQ(ReadAll(file), pic.Concat());
}

TEST_F(DumpTest, TheSourceDumpShowsTheInputAsItEntered) {
  const fs::path file = folder_ / "src.yuv";
  SetPath(status_.SrcDumpPath, file.string());
  Picture pic(64 * 8, 64 * 8 / 4);
  // Taken before the planes are cleared, as this is what the dump has to show.
  const std::vector<uint8_t> entered = pic.Concat();
  PlaneSet input = {pic.y.data(), pic.u.data(), pic.v.data(), {}};
  status_.KeepSourcePicture(&input, 8, 64, FORMAT_PLANAR420);
  // A strategy working in place changes the host's planes afterwards.
  std::fill(pic.y.begin(), pic.y.end(), 0);
  std::fill(pic.u.begin(), pic.u.end(), 0);
  status_.DumpSourceFrame();
  status_.DumpSourceFrame();  // a second output of the same frame
  std::vector<uint8_t> want = entered;
  want.insert(want.end(), entered.begin(), entered.end());
  EXPECT_EQ(ReadAll(file), want);
  EXPECT_EQ(CellText(monitor_.TakeRecords(), status_.DetailRow + 1, 1),
            u"[0]: " + file.u16string() + u"_64_8");

  // A packed source is all in its first plane.
  fs::remove(file);
  // The chroma pointers are still set, yet the file must hold just the 8 * 64 = 512 bytes of the
  // first plane, which are zeros by now.
  status_.KeepSourcePicture(&input, 8, 64, FORMAT_PACKED422);
  status_.DumpSourceFrame();
  EXPECT_EQ(ReadAll(file), pic.y);

  // No picture: a row, and nothing in the file.
  fs::remove(file);
  PlaneSet empty = {};
  // Keeping an empty set must also drop the packed picture kept before, or the next dump would
  // write that one again.
  status_.KeepSourcePicture(&empty, 8, 64, FORMAT_PLANAR420);
  status_.DumpSourceFrame();
  EXPECT_TRUE(ReadAll(file).empty());
}

}  // namespace
