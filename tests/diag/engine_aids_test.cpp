// The developer aids seen from a host: a copy of the shared library in a
// folder of its own, with or without a profile beside it, and a monitor.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain/temp_folder.h"
#include "platform/module.h"
#include "status_capture.h"
#include "zorvex.h"

namespace {

namespace fs = std::filesystem;
using zvtest::CellText;
using zvtest::Message;
using zvtest::Record;
using zvtest::Recorder;

constexpr uint32_t kWidth = 128, kHeight = 64;
// Two bytes a pixel plus 16 of padding make 272 bytes a row.
constexpr uint32_t kSrcPitch = 2 * kWidth + 16;  // packed source, padded rows
constexpr uint32_t kDstPitch = kWidth + 32;
constexpr int kFrames = 4;

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The index shifts the whole pattern by 29, so consecutive frames differ, and i >> 7 changes it
// every 128 bytes. The result depends on the index alone, so a test can rebuild a frame later to
// compare it.
std::vector<uint8_t> SourceFrame(int index) {
  std::vector<uint8_t> f(kSrcPitch * kHeight);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 13 + index * 29 + (i >> 7));
  return f;
}

// What one run of the host gives back.
struct HostRun {
  // In call order: Init, three SetParam, an AddFrame and GetFrame pair for each frame, then the
  // free, 13 entries for a complete run.
  std::vector<int32_t> results;
  std::vector<int64_t> times;
  // Whole output buffers, row padding included.
  std::vector<uint8_t> pictures;
};

// Each test loads its own copy of the library from a new folder, so a profile written there is the
// one beside the library, and tests do not see each other's files.
class EngineAidsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = zvtest::UniqueTempFolder("aids");
    fs::copy_file(ZV_ENGINE_LIBRARY, folder_ / "libzorvex.so");
    module_ = platform::LoadModule((folder_ / "libzorvex.so").string());
    ASSERT_NE(module_, nullptr);
    create_ = reinterpret_cast<decltype(&ZorvexCreate)>(
        platform::ResolveSymbol(module_, "ZorvexCreate"));
    free_ = reinterpret_cast<decltype(&ZorvexFree)>(platform::ResolveSymbol(module_, "ZorvexFree"));
    ASSERT_TRUE(create_ && free_);
  }
  void TearDown() override {
    // The module goes before the folder that holds its file, and the handle is null if SetUp
    // stopped early.
    if (module_) platform::FreeModule(module_);
    fs::remove_all(folder_);
  }

  void WriteProfile(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before an
    // engine is created.
    std::ofstream(folder_ / "libzorvex.log", std::ios::binary) << text;
  }
  std::string DumpProfile() const {
    return "[Main]\nPerformanceProfile=1\n[Debug]\nMethodInfo=1\nDump=1\nSrcDumpPath=" +
           (folder_ / "src.yuv").string() + "\nDstDumpPath=" + (folder_ / "dst.yuv").string() +
           "\n";
  }

  // Creates an engine with two workers, runs kFrames packed frames through
  // it with a few features on, and frees it.
  HostRun Host() {
    HostRun run;
    const ZorvexCreateParams cp = {CREATE_THREADS_VALID, 1, 2};
    int32_t error = -100;
    IZorvexAccess* engine = create_(&cp, &error);
    EXPECT_NE(engine, nullptr);
    // A gtest ASSERT cannot be used in a function that returns a value, hence the EXPECT above and
    // this return by hand.
    if (!engine) return run;
    InitParams ip = {};
    ip.Source = {kWidth, kSrcPitch, kHeight, kWidth, kHeight, FORMAT_PACKED422};
    ip.Destination = {kWidth, kDstPitch, kHeight, kWidth, kHeight, FORMAT_PLANAR420};
    // Return codes are collected, not judged, so that two runs can be compared call by call.
    run.results.push_back(engine->Init(INIT_FLAG_ENGINE, &ip));
    for (uint32_t feature : {FEATURE_SHARPEN, FEATURE_DEBLOCK, FEATURE_DENOISE}) {
      ParamRecord p = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 0};
      run.results.push_back(engine->SetParam(feature, &p));
    }
    std::vector<uint8_t> out(kDstPitch * kHeight * 3 / 2);
    for (int i = 0; i < kFrames; ++i) {
      std::vector<uint8_t> in = SourceFrame(i);
      PlaneSet input = {in.data(), nullptr, nullptr, {}};
      run.results.push_back(engine->AddFrame(&input, i * 400000LL, (i + 1) * 400000LL));
      // Refilled for each frame, so bytes the engine leaves alone, such as padding, are the same
      // in every run.
      std::fill(out.begin(), out.end(), 0x5A);
      // Luma takes 160 * 64 = 10240 bytes and each chroma plane 80 * 32 = 2560, so U starts at
      // 10240 and V at 12800.
      PlaneSet output = {out.data(), out.data() + kDstPitch * kHeight,
                         out.data() + kDstPitch * kHeight * 5 / 4, {}};
      int64_t start = 0, stop = 0;
      run.results.push_back(engine->GetFrame(&output, &start, &stop));
      run.times.insert(run.times.end(), {start, stop});
      run.pictures.insert(run.pictures.end(), out.begin(), out.end());
    }
    run.results.push_back(free_(engine));
    return run;
  }

  zvtest::ScopedRuntimeFolder runtime_;
  fs::path folder_;
  platform::ModuleHandle module_ = nullptr;
  decltype(&ZorvexCreate) create_ = nullptr;
  decltype(&ZorvexFree) free_ = nullptr;
};

TEST_F(EngineAidsTest, WithoutAProfileNothingIsReadWrittenOrSent) {
  Recorder monitor;
  Host();
  EXPECT_TRUE(monitor.TakeRaw().empty());
  std::vector<fs::path> files;
  // With one file expected, the unspecified order of the directory listing does not matter.
  for (const auto& e : fs::directory_iterator(folder_)) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<fs::path>{"libzorvex.so"});
}

TEST_F(EngineAidsTest, AProfileBesideTheLibraryReportsAndDumpsEveryFrame) {
  // The profile has to be in place before Host creates the engine, and the recorder must be
  // listening by then.
  WriteProfile(DumpProfile());
  Recorder monitor;
  Host();
  const auto messages = monitor.Take();
  ASSERT_GE(messages.size(), 4u);
  std::vector<Record> records;
  for (const auto& m : messages) {
    EXPECT_EQ(m.Sender, messages[0].Sender);  // one engine, one sender
    records.insert(records.end(), m.Records.begin(), m.Records.end());
  }
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].Kind, STATUS_REC_TITLE);
  EXPECT_EQ(records[0].Text, u"Quenlab Zorvex SW");
  EXPECT_EQ(CellText(records, 2, 1), u"2");  // the worker count
  EXPECT_EQ(CellText(records, 6, 1), u"1 ");  // the first frame reports at once
  EXPECT_EQ(CellText(records, 9, 1),
            u"[1]: " + (folder_ / "dst.yuv").u16string() + u"_160_64");
  // The chain closes, then the reporter's own destruction closes again.
  const Message& last = messages[messages.size() - 1];
  const Message& before = messages[messages.size() - 2];
  ASSERT_EQ(last.Records.size(), 1u);
  ASSERT_EQ(before.Records.size(), 1u);
  EXPECT_EQ(last.Records[0].Kind, STATUS_REC_CLOSE);
  EXPECT_EQ(before.Records[0].Kind, STATUS_REC_CLOSE);
  // Written as i + 2 to leave out the two closing messages without subtracting from an unsigned
  // size.
  for (size_t i = 0; i + 2 < messages.size(); ++i) {
    for (const Record& r : messages[i].Records) EXPECT_NE(r.Kind, STATUS_REC_CLOSE);
  }

  // The source dump holds the packed input as it entered, frame by frame;
  // the destination dump one planar picture of the destination geometry
  // per delivery.
  std::vector<uint8_t> src;
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> f = SourceFrame(i);
    src.insert(src.end(), f.begin(), f.end());
  }
  // Rows are dumped at full pitch with their padding: 4 frames of 272 * 64 bytes, 69632 in all.
  EXPECT_EQ(ReadAll(folder_ / "src.yuv"), src);
  EXPECT_EQ(ReadAll(folder_ / "dst.yuv").size(), size_t{kFrames} * kDstPitch * kHeight * 3 / 2);
  EXPECT_NE(std::ifstream(folder_ / "libzorvex.log").rdbuf()->in_avail(), 0);
}

TEST_F(EngineAidsTest, TheAidsNeverChangeWhatTheHostGets) {
  Recorder monitor;
  // The plain run must come first, since the profile stays in the folder once written.
  const HostRun plain = Host();
  WriteProfile(DumpProfile());
  const HostRun aided = Host();
  // Shows that the reporting really was on, so the comparisons below do not merely set two plain
  // runs side by side.
  EXPECT_FALSE(monitor.TakeRaw().empty());
  EXPECT_EQ(plain.results, aided.results);
  EXPECT_EQ(plain.times, aided.times);
  EXPECT_EQ(plain.pictures, aided.pictures);
  // The host's three planes lie back to back in one buffer, so the dump of Y, U and V must match
  // it byte for byte, padding included.
  EXPECT_EQ(ReadAll(folder_ / "dst.yuv"), aided.pictures);
}

}  // namespace
