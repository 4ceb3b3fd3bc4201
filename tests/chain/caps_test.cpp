// The capability query and the processor probes, on described machines and,
// for the sibling-library files, through a copy of the shared library in a
// folder of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/caps.h"
#include "chain/engine_copy.h"
#include "chain/processor_probe.h"
#include "platform/display_adapter.h"
#include "scoped_machine.h"
#include "temp_folder.h"
#include "zorvex.h"

namespace {

using namespace TalZorvex;
using zvtest::AtomMachine;
using zvtest::NormalMachine;
using zvtest::ScopedMachine;
namespace fs = std::filesystem;

constexpr uint32_t kUntouched = 0xA5A5A5A5;

ZorvexCaps Caps(uint32_t w, uint32_t h, uint32_t fr) {
  return ZorvexCaps{kUntouched, kUntouched, w, h, fr, kUntouched};
}

void ExpectCaps(const ZorvexCaps& c, uint32_t level, uint32_t w, uint32_t h, uint32_t fr) {
  EXPECT_EQ(c.Reserved, kUntouched);
  EXPECT_EQ(c.Level, level);
  EXPECT_EQ(c.MaxWidth, w);
  EXPECT_EQ(c.MaxHeight, h);
  EXPECT_EQ(c.MaxFrameRate, fr);
  EXPECT_EQ(c.Format, FORMAT_PLANAR420);
}

TEST(ZorvexGetCaps, RefusedRequestsWriteNothing) {
  ScopedMachine machine(NormalMachine(8));
  struct Row {
    uint32_t kind, features;
  } rows[] = {
      {2, FEATURE_SHARPEN},                     // unknown kind
      {0, FEATURE_SHARPEN},
      {CAPS_KIND_FEATURES, 0},                  // nothing asked
      {CAPS_KIND_FEATURES, 0x1000},             // no public feature
      {CAPS_KIND_FEATURES, FEATURE_RESERVED},
      {CAPS_KIND_FEATURES, FEATURE_RESERVED | FEATURE_SHARPEN},
  };
  for (const Row& r : rows) {
    ZorvexCaps caps = Caps(7, 7, 7);
    EXPECT_EQ(ZorvexGetCaps(r.kind, r.features, &caps), RESULT_UNSUPPORTED) << r.kind << " " << r.features;
    EXPECT_EQ(caps.Level, kUntouched);
    EXPECT_EQ(caps.MaxWidth, 7u);
  }
  EXPECT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, FEATURE_SHARPEN, nullptr), RESULT_INVALID_ARG);
}

// Machine limits by processor count, class and request, through the whole
// query.
TEST(ZorvexGetCaps, MachineLimitsTable) {
  struct Row {
    const char* name;
    MachineDescription machine;
    uint32_t features;
    ZorvexCaps in;
    uint32_t level, w, h, fr;
  } rows[] = {
      {"normal, no caller limits", NormalMachine(8), FEATURE_SHARPEN, Caps(0, 0, 0), 0, 1920, 1200, 60},
      {"normal, caller limits", NormalMachine(2), FEATURE_SHARPEN, Caps(1280, 720, 25), 0, 1280, 720, 25},
      {"normal, caller above machine", NormalMachine(2), FEATURE_SHARPEN, Caps(4096, 4096, 120), 0, 1920,
       1200, 60},
      // The caller's values are compared as signed numbers.
      {"caller limit with the top bit", NormalMachine(2), FEATURE_SHARPEN, Caps(0x80000000u, 0, 0), 0,
       0x80000000u, 1200, 60},
      {"one processor, scaling with deblocking", NormalMachine(1), FEATURE_RESIZE | FEATURE_DEBLOCK,
       Caps(0, 0, 0), CAPS_LEVEL_NONE, 1, 1, 30},
      {"one processor, scaling alone", NormalMachine(1), FEATURE_RESIZE, Caps(0, 0, 0), CAPS_LEVEL_LIMITED,
       1, 1, 30},
      {"one processor, deblocking alone", NormalMachine(1), FEATURE_DEBLOCK, Caps(0, 0, 0),
       CAPS_LEVEL_LIMITED, 1, 1, 30},
      {"no processors reported", NormalMachine(0), FEATURE_SHARPEN, Caps(0, 0, 0), CAPS_LEVEL_NONE, 1, 1, 1},
      {"low-power", AtomMachine(2), FEATURE_SHARPEN, Caps(0, 0, 0), 0, 2, 2, 30},
      {"low-power, one processor", AtomMachine(1), FEATURE_SHARPEN, Caps(0, 0, 0), CAPS_LEVEL_LIMITED, 1,
       1, 30},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopedMachine machine(r.machine);
    ZorvexCaps caps = r.in;
    ASSERT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, r.features, &caps), RESULT_OK);
    ExpectCaps(caps, r.level, r.w, r.h, r.fr);
  }
  // Lighting with scaling on one processor (the query itself would need the
  // sibling file).
  uint32_t level, w, h, fr;
  GetCpuLimits(1, FEATURE_RESIZE | FEATURE_DELIGHT, &level, &w, &h, &fr);
  EXPECT_EQ(level, CAPS_LEVEL_NONE);
  EXPECT_EQ(fr, 30u);
}

TEST(ZorvexGetCaps, ProcessorWithoutTheInstructionSetsSucceedsWithNothing) {
  MachineDescription noSse2 = NormalMachine(8);
  noSse2.FeatureEdx &= ~(1u << 26);
  MachineDescription noCpuid = NormalMachine(8);
  noCpuid.CpuidAvailable = 0;
  for (const MachineDescription& m : {noSse2, noCpuid}) {
    ScopedMachine machine(m);
    ZorvexCaps caps = Caps(1280, 720, 25);
    ASSERT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, FEATURE_SHARPEN | FEATURE_STABILIZE, &caps), RESULT_OK);
    ExpectCaps(caps, CAPS_LEVEL_NONE, 0, 0, 0);
  }
}

TEST(ZorvexGetCaps, LowPowerMachineIsOfferedFewerFeatures) {
  ScopedMachine machine(AtomMachine(4));
  for (uint32_t withheld : std::initializer_list<uint32_t>{FEATURE_DENOISE, FEATURE_FRAME_RATE_UP, FEATURE_STEREO_3D, FEATURE_STABILIZE,
                            FEATURE_DENOISE | FEATURE_STABILIZE}) {
    ZorvexCaps caps = Caps(0, 0, 0);
    EXPECT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, withheld, &caps), RESULT_UNSUPPORTED) << withheld;
  }
  // One offered bit is enough; the record carries no feature mask.
  ZorvexCaps caps = Caps(0, 0, 0);
  EXPECT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, FEATURE_STABILIZE | FEATURE_SHARPEN, &caps), RESULT_OK);
  ExpectCaps(caps, 0, 2, 2, 30);

  CZorvexAbility ability;
  EXPECT_EQ(ability.Supported, 0xFFFu & ~0xE02u);
  EXPECT_EQ(ability.Kind, 0u);
  EXPECT_EQ(ability.RefCount, 1u);
}

TEST(CpuProbe, ClassFromBrandStringAndAdapter) {
  struct Row {
    const char* name;
    std::string brand;
    std::u16string adapter;
    uint32_t cls;
  } rows[] = {
      {"ordinary", "Intel(R) Core(TM) i5", u"PCI\\VEN_10DE&DEV_1C82&SUBSYS_37151458&REV_A1", CPU_CLASS_NORMAL},
      {"Atom at the start", "Atom", u"", CPU_CLASS_LOW_POWER},
      // Across the boundary of two brand leaves (bytes 30 to 33).
      {"Atom across leaves", std::string(30, ' ') + "Atom N450", u"", CPU_CLASS_LOW_POWER},
      {"Atom in the last bytes", std::string(44, ' ') + "Atom", u"", CPU_CLASS_LOW_POWER},
      {"lower-case atom", "intel atom", u"", CPU_CLASS_NORMAL},
      {"no brand leaves", "", u"", CPU_CLASS_NORMAL},
      {"adapter 9802", "Intel(R) Core(TM) i5", u"PCI\\VEN_1002&DEV_9802&SUBSYS_00000000&REV_00",
       CPU_CLASS_LOW_POWER},
      {"three digits then a letter", "Intel(R) Core(TM) i5", u"PCI\\VEN_1002&DEV_980A&SUBSYS_00000000",
       CPU_CLASS_NORMAL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MachineDescription m = NormalMachine(4);
    m.Brand = r.brand;
    m.AdapterId = r.adapter;
    ScopedMachine machine(m);
    EXPECT_EQ(GetCpuClass(), r.cls);
  }
  MachineDescription noCpuid = NormalMachine(4);
  noCpuid.CpuidAvailable = 0;
  noCpuid.AdapterId = u"PCI\\VEN_1002&DEV_9802";
  ScopedMachine machine(noCpuid);
  EXPECT_EQ(GetCpuClass(), CPU_CLASS_NONE);
  EXPECT_EQ(IsCpuidAvailable(), 0u);
  EXPECT_EQ(HasMmxSseSse2(), 0u);
}

TEST(CpuProbe, AdapterDeviceNumber) {
  struct Row {
    std::u16string text;
    int32_t number;
  } rows[] = {
      {u"PCI\\VEN_1002&DEV_9802&SUBSYS_00000000&REV_00", 9802},
      {u"PCI\\VEN_10DE&DEV_1C82", 1},  // decimal digits up to the first letter
      {u"PCI\\VEN_8086&DEV_0412", 412},
      {u"PCI\\VEN_8086&DEV_9", 9},        // 18 characters
      {u"PCI\\VEN_8086&DEV_", 0},         // 17 characters: too short
      {u"", 0},
      {u"PCI\\VEN_8086&DEV_A123", 0},
  };
  for (const Row& r : rows) {
    MachineDescription m = NormalMachine(4);
    m.AdapterId = r.text;
    ScopedMachine machine(m);
    EXPECT_EQ(GetPrimaryAdapterDeviceId(), r.number);
  }
}

TEST(CpuProbe, RegisterOrders) {
  MachineDescription m = NormalMachine(4);
  m.Brand = "0123456789abcdefGHIJKLMNOPQRSTUVwxyz";
  ScopedMachine machine(m);
  uint32_t r[4];
  Cpuid(0x80000003, r);
  EXPECT_EQ(std::memcmp(r, "GHIJKLMNOPQRSTUV", 16), 0);
  Cpuid(1, r);
  EXPECT_EQ(r[3], zvtest::kEdxMmxSseSse2);
  EXPECT_EQ(HasMmxSseSse2(), 1u);
}

TEST(CpuProbe, RealProcessorVendorText) {
  ASSERT_EQ(IsCpuidAvailable(), 1u);
  EXPECT_EQ(HasMmxSseSse2(), 1u);  // every x86-64 processor, and every one we build for
  uint32_t r[4];
  Cpuid(0, r);
  const std::string vendor(reinterpret_cast<const char*>(r) + 4, 12);
  if (vendor != "GenuineIntel" && vendor != "AuthenticAMD") GTEST_SKIP() << vendor;
  EXPECT_GE(r[0], 1u);
  EXPECT_NE(GetCpuClass(), CPU_CLASS_NONE);
  EXPECT_GE(GetProcessorCount(), 1u);
}

// The adapter text as Linux gives it: the firmware's boot display among the
// PCI devices.
TEST(DisplayAdapter, BootDisplayIdentification) {
  const fs::path root = zvtest::UniqueTempFolder("pci");
  auto device = [&](const char* name, const char* bootVga, const char* vendor, const char* dev) {
    const fs::path d = root / name;
    fs::create_directories(d);
    if (bootVga) std::ofstream(d / "boot_vga") << bootVga << "\n";
    std::ofstream(d / "vendor") << vendor << "\n";
    std::ofstream(d / "device") << dev << "\n";
    std::ofstream(d / "subsystem_vendor") << "0x1043\n";
    std::ofstream(d / "subsystem_device") << "0x8512\n";
    std::ofstream(d / "revision") << "0xc1\n";
  };
  device("0000:00:1f.3", nullptr, "0x8086", "0xa348");
  device("0000:00:02.0", "0", "0x8086", "0x3e92");
  EXPECT_EQ(platform::PrimaryDisplayAdapterId(root.string()), u"");
  device("0000:01:00.0", "1", "0x1002", "0x9802");
  const std::u16string id = platform::PrimaryDisplayAdapterId(root.string());
  EXPECT_EQ(id, u"PCI\\VEN_1002&DEV_9802&SUBSYS_85121043&REV_C1");
  EXPECT_EQ(platform::PrimaryDisplayAdapterId((root / "missing").string()), u"");
  fs::remove_all(root);

  MachineDescription m = NormalMachine(4);
  m.AdapterId = id;
  ScopedMachine machine(m);
  EXPECT_EQ(GetCpuClass(), CPU_CLASS_LOW_POWER);
}

// The sibling files are looked for only in the folder of the library that
// answers the query: a copy of the shared library in a folder of its own
// sees exactly the files put beside it.
TEST(SiblingProbe, MissingFilesRefuseTheirFeatures) {
  zvtest::EngineCopy engine("caps");
  EXPECT_EQ(engine.Caps(FEATURE_SHARPEN), RESULT_OK);
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT), RESULT_UNSUPPORTED);
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT | FEATURE_SHARPEN), RESULT_UNSUPPORTED);
  EXPECT_EQ(engine.Caps(FEATURE_STEREO_3D | FEATURE_SHARPEN), RESULT_UNSUPPORTED);
  // The stereo library belongs in the data folder, not beside the engine.
  engine.Place(ZV_STEREO_LIBRARY, "libPlenar.so");
  EXPECT_EQ(engine.Caps(FEATURE_STEREO_3D | FEATURE_SHARPEN), RESULT_UNSUPPORTED);
  // A folder of the library's name is not a file.
  fs::create_directories(engine.Folder() / "libTalEnhancer.so");
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT), RESULT_UNSUPPORTED);
}

TEST(SiblingProbe, LibrariesThatServeAreEnough) {
  zvtest::EngineCopy engine("caps");
  engine.Place(ZV_ENHANCER_LIBRARY, "libTalEnhancer.so");
  engine.Place(ZV_STEREO_LIBRARY, "data/libPlenar.so");
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT), RESULT_OK);
  EXPECT_EQ(engine.Caps(FEATURE_STEREO_3D), RESULT_OK);
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT | FEATURE_STEREO_3D | FEATURE_SHARPEN), RESULT_OK);
  // The reserved feature is refused whatever lies there.
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT | FEATURE_RESERVED), RESULT_UNSUPPORTED);
  // A null record is found out only after the files were looked for.
  ZorvexCaps* none = nullptr;
  EXPECT_EQ(engine.caps(CAPS_KIND_FEATURES, FEATURE_DELIGHT, none), RESULT_INVALID_ARG);
  fs::remove(engine.Folder() / "libTalEnhancer.so");
  EXPECT_EQ(engine.caps(CAPS_KIND_FEATURES, FEATURE_DELIGHT, none), RESULT_UNSUPPORTED);
}

// A sibling that is there but cannot serve: the query refuses its feature,
// alone and beside another, before any engine exists; and the tool refuses it
// with code 3 and the reason, where it once ran without the feature or
// failed at the first frame.
TEST(SiblingProbe, SiblingsThatCannotServeAreRefused) {
  struct Row {
    const char* name;
    uint32_t feature, other;
    const char* options;  // the feature alone; then with the other
    const char* otherOption;
    const char* fake;  // a library built for the case, or null: a text file
    const char* place;
    const char* reason;  // what the tool says after "cannot be loaded: "
  } rows[] = {
      {"enhancer: not a library", FEATURE_DELIGHT, FEATURE_DEBLOCK, "--delight", "--deblock", nullptr,
       "libTalEnhancer.so", "invalid ELF header"},
      {"enhancer: an entry point missing", FEATURE_DELIGHT, FEATURE_DEBLOCK, "--delight", "--deblock",
       ZV_FAKE_ENHANCER_WITHOUT_RESET, "libTalEnhancer.so", "it has no entry point VXE_ResetEnhancer"},
      {"enhancer: cannot run on this machine", FEATURE_DELIGHT, FEATURE_DEBLOCK, "--delight", "--deblock",
       ZV_FAKE_ENHANCER_CANNOT_RUN, "libTalEnhancer.so", "it refused to start"},
      {"enhancer: start-up fails", FEATURE_DELIGHT, FEATURE_DEBLOCK, "--delight", "--deblock",
       ZV_FAKE_ENHANCER_REFUSING, "libTalEnhancer.so", "it refused to start"},
      {"stereo: not a library", FEATURE_STEREO_3D, FEATURE_SHARPEN, "--stereo", "--sharpen", nullptr,
       "data/libPlenar.so", "invalid ELF header"},
      {"stereo: an entry point missing", FEATURE_STEREO_3D, FEATURE_SHARPEN, "--stereo", "--sharpen",
       ZV_PLENAR_PARTIAL, "data/libPlenar.so", "it has no entry point PL_SetAlgo"},
      {"stereo: start-up fails", FEATURE_STEREO_3D, FEATURE_SHARPEN, "--stereo", "--sharpen",
       ZV_PLENAR_REFUSING, "data/libPlenar.so", "it refused to start"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    zvtest::EngineCopy engine("caps");
    if (r.fake) {
      engine.Place(r.fake, r.place);
    } else {
      engine.PlaceText(r.place);
    }
    EXPECT_EQ(engine.Caps(r.feature), RESULT_UNSUPPORTED);
    EXPECT_EQ(engine.Caps(r.feature | r.other), RESULT_UNSUPPORTED);
    EXPECT_EQ(engine.Caps(r.other), RESULT_OK);

    const std::string library = r.feature == FEATURE_DELIGHT ? "enhancer library (libTalEnhancer.so"
                                                             : "stereo library (data/libPlenar.so";
    const std::string said = std::string("zorvex: ") + r.options + " is not available here: its " + library +
                             " beside libzorvex.so) cannot be loaded: " + r.reason +
                             " (capability query: code -4)\n";
    for (const std::string& args : {std::string(r.options), std::string(r.options) + " " + r.otherOption}) {
      SCOPED_TRACE(args);
      const zvtest::EngineCopy::ToolRun run = engine.Tool(args + " --frames 2");
      EXPECT_EQ(run.exit, 3);
      EXPECT_EQ(run.err, said);
    }
  }
}

}  // namespace
