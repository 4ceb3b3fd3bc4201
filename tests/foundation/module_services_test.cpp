/*
 * Checks how the library finds its own folder and loads sibling libraries from there, together
 * with the event wrapper and the split-view arithmetic. The loading tests use real shared objects:
 * a Windows-style name goes in, and the loaded library is asked through an exported function which
 * one it is. One test changes the working directory of the whole process for a while, so these
 * tests must not share a process with threads that rely on relative paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "chain/module_services.h"
#include "zorvex.h"

namespace TalZorvex {
namespace {

namespace fs = std::filesystem;

// Gives 1 for the probe beside the library and 2 for the one in the data folder. A library without
// the export gives -1, which matches neither.
int Where(platform::ModuleHandle h) {
  auto fn = reinterpret_cast<int (*)()>(platform::ResolveSymbol(h, "ZvSiblingWhere"));
  return fn ? fn() : -1;
}

TEST(ModuleServices, ThisModuleAndItsFolder) {
  EXPECT_NE(GetThisModule(), nullptr);
  const std::string folder = GetThisModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  // The folder ends in a slash, so a file name can be appended as it is.
  EXPECT_EQ(folder.back(), '/');
}

TEST(ModuleServices, LoadsSiblingsBesideTheLibraryAndInItsDataFolder) {
  platform::ModuleHandle beside = LoadSiblingLibrary(u"ZvSiblingProbe.dll");
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(Where(beside), 1);
  platform::ModuleHandle data = LoadSiblingLibrary(u"data\\ZvSiblingData.dll");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Where(data), 2);
  platform::FreeModule(data);
  platform::FreeModule(beside);

  EXPECT_EQ(LoadSiblingLibrary(u"ZvNoSuchSibling.dll"), nullptr);
  EXPECT_EQ(LoadSiblingLibrary(u""), nullptr);
  EXPECT_EQ(LoadSiblingLibrary(nullptr), nullptr);
}

TEST(ModuleServices, NeverLoadsFromTheWorkingDirectory) {
  // A copy of a sibling under a name that exists only in the working
  // directory, plain and in its data/ folder.
  const fs::path work = fs::temp_directory_path() / ("zv-cwd-" + std::to_string(getpid()));
  fs::create_directories(work / "data");
  const fs::path probe = fs::path(GetThisModuleFolder()) / "libZvSiblingProbe.so";
  fs::copy_file(probe, work / "libZvCwdOnly.so", fs::copy_options::overwrite_existing);
  fs::copy_file(probe, work / "data" / "libZvCwdOnly.so", fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  // These checks are EXPECT and not ASSERT, so a failure still reaches the lines that restore the
  // working directory and delete the copies.
  EXPECT_EQ(LoadSiblingLibrary(u"ZvCwdOnly.dll"), nullptr);
  EXPECT_EQ(LoadSiblingLibrary(u"data\\ZvCwdOnly.dll"), nullptr);
  fs::current_path(before);
  fs::remove_all(work);
}

// The prefix goes on the file name and not on the folder, backslashes become slashes, and the
// extension matches in either case. A name already in the platform's form stays as it is.
TEST(ModuleServices, MapsWindowsLibraryNames) {
  EXPECT_EQ(platform::MapLibraryName(u"TalEnhancer.dll"), "libTalEnhancer.so");
  EXPECT_EQ(platform::MapLibraryName(u"data\\Plenar.dll"), "data/libPlenar.so");
  EXPECT_EQ(platform::MapLibraryName(u"Other.DLL"), "libOther.so");
  EXPECT_EQ(platform::MapLibraryName(u"libready.so"), "libready.so");
}

TEST(ModuleServices, EventHandleHoldsOneAutoResetEvent) {
  CEventHandle e;
  ASSERT_NE(e.Handle, nullptr);
  platform::SetEvent(e.Handle);
  platform::SetEvent(e.Handle);  // still one token
  EXPECT_TRUE(platform::WaitForEvent(e.Handle, 0));
  EXPECT_FALSE(platform::WaitForEvent(e.Handle, 5));
}

// The last two fields are the expected results; width is the full luma width, for chroma cases
// too.
struct SplitCase {
  uint32_t mode, width, kind;
  uint32_t x0, range;
};

// In half mode the range starts at a multiple of 16 below the middle and runs to the edge: for
// 1920 luma 944 + 976 = 1920, for chroma 464 + 496 = 960. Side by side keeps a middle part, 464 to
// 1456 of 1920, but at width 200 it reaches the edge, as 48 + 152 = 200.
TEST(ModuleServices, ApplySplitMode) {
  const SplitCase cases[] = {
      {SPLIT_HALF, 1920, PLANE_KIND_LUMA, 944, 976},
      {SPLIT_HALF, 1920, PLANE_KIND_CHROMA, 464, 496},
      {SPLIT_SIDE_BY_SIDE, 1920, PLANE_KIND_LUMA, 464, 992},
      {SPLIT_SIDE_BY_SIDE, 1920, PLANE_KIND_CHROMA, 224, 512},
      {SPLIT_HALF, 720, PLANE_KIND_LUMA, 352, 368},
      {SPLIT_HALF, 720, PLANE_KIND_CHROMA, 176, 184},
      {SPLIT_SIDE_BY_SIDE, 720, PLANE_KIND_LUMA, 176, 416},
      {SPLIT_SIDE_BY_SIDE, 720, PLANE_KIND_CHROMA, 80, 224},
      {SPLIT_SIDE_BY_SIDE, 200, PLANE_KIND_LUMA, 48, 152},
      {SPLIT_SIDE_BY_SIDE, 100, PLANE_KIND_LUMA, 16, 84},
      {SPLIT_HALF, 64, PLANE_KIND_CHROMA, 0, 32},
      {SPLIT_HALF, 0, PLANE_KIND_LUMA, 0, 0},
      {SPLIT_SIDE_BY_SIDE, 1, PLANE_KIND_LUMA, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " width " << c.width << " kind " << c.kind);
    // The odd start value shows that x0 is overwritten in these modes, even where the result is 0.
    uint32_t x0 = 12345, width = c.width;
    ApplySplitMode(c.mode, &x0, &width, c.kind);
    EXPECT_EQ(x0, c.x0);
    EXPECT_EQ(width, c.range);
    // Chroma ranges count chroma samples, so their limit is half the luma width.
    EXPECT_LE(x0 + width, c.kind == PLANE_KIND_CHROMA ? c.width / 2 : c.width);
  }
  // Mode 1 (and any other) leaves both exactly as the caller set them.
  for (uint32_t mode : {0u, uint32_t{SPLIT_OFF}, 7u}) {
    uint32_t x0 = 5, width = 1920;
    ApplySplitMode(mode, &x0, &width, PLANE_KIND_CHROMA);
    EXPECT_EQ(x0, 5u);
    EXPECT_EQ(width, 1920u);
  }
}

}  // namespace
}  // namespace TalZorvex
