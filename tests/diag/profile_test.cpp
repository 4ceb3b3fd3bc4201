// The debug profile: the INI reader and writer and what the engine takes
// from the file.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diag/debug_profile.h"
#include "diag/zorvex_status.h"
#include "platform/module.h"
#include "platform/profile_file.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "chain/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::ReadProfileInt;
using platform::ReadProfileString;
using platform::WriteProfileString;

// These tests check the INI reader and writer on real files, then what a reporter takes from such
// a file and where the engine looks for it. Most of them write exact bytes, call one function and
// compare the result or the file's new bytes. Files are opened in binary mode so that line endings
// and a byte order mark reach the code under test unchanged. The fixture gives each test a folder
// of its own, so counting its entries shows whether a writer left anything behind.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The temporary stream is destroyed at the end of the statement, so
// the text is on file before the caller goes on.
void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The constructor makes the folder but not file_, and some tests depend on the file being absent
// at first. folder_ must stay declared before file_, which is built from it.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : folder_(zvtest::UniqueTempFolder("profile")), file_(folder_ / "zorvex.log") {}
  ~ProfileTest() override { fs::remove_all(folder_); }
  fs::path folder_;
  fs::path file_;
};

TEST_F(ProfileTest, ReadsValuesAsThePrivateProfileCallsDo) {
  // The byte order mark stands right before [Other], so that section is found only if the mark is
  // skipped. The second [Main] repeats the name of [ main ], and its keys must stay hidden.
  WriteText(file_,
            "\xEF\xBB\xBF[Other]\nKey=other\n"
            "  [ main ]  \r\n"
            "; Key=comment\r\n"
            "  Key  =  spaced value  \r\n"
            "Quoted=\"a b\"\n"
            "Single='c'\n"
            "Half=\"d\n"
            "Empty=\n"
            "Num=  12  \n"
            "Neg=-1\n"
            "Word=abc\n"
            "Lead=5x\n"
            "Big=99999999999\n"
            "Dup=first\n"
            "Dup=second\n"
            "[Main]\n"
            "Later=hidden\n");
  const std::string f = file_.string();
  // Sections and keys match in any letter case, and the first of two equal keys wins. A matching
  // pair of quotes is removed, but the lone quote of Half stays. An empty value is returned as
  // empty, while a missing key gives the default.
  struct Case {
    const char* section;
    const char* key;
    const char16_t* text;
  } texts[] = {
      {"Main", "key", u"spaced value"}, {"MAIN", "Quoted", u"a b"}, {"Main", "Single", u"c"},
      {"Main", "Half", u"\"d"},         {"Main", "Empty", u""},     {"Main", "Dup", u"first"},
      {"Other", "Key", u"other"},       {"Main", "Later", u"<def>"}, {"Main", "; Key", u"<def>"},
      {"Missing", "Key", u"<def>"},     {"Main", "Missing", u"<def>"},
  };
  for (const Case& c : texts) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    // The default <def> appears nowhere in the file, so a default cannot be mistaken for a value
    // that was read.
    EXPECT_EQ(ReadProfileString(f, c.section, c.key, u"<def>", 259), c.text);
  }
  // A negative number wraps, so -1 gives 0xFFFFFFFF, and one too large stops at the same value.
  // Digits count up to the first other character, so 5x gives 5 and abc gives 0. An empty value
  // gives the default 77, just as a missing key does.
  struct IntCase {
    const char* key;
    uint32_t value;
  } ints[] = {{"Num", 12},          {"Neg", 0xFFFFFFFFu}, {"Word", 0},    {"Lead", 5},
              {"Big", 0xFFFFFFFFu}, {"Empty", 77},        {"Missing", 77}};
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ReadProfileInt(f, "Main", c.key, 77), c.value);
  }
  EXPECT_EQ(ReadProfileInt((folder_ / "none.log").string(), "Main", "Num", 3), 3u);
  // The limit counts characters of text without a terminator: 6 keeps all of "spaced" from "spaced
  // value".
  EXPECT_EQ(ReadProfileString(f, "Main", "Key", u"", 6), u"spaced");
}

TEST_F(ProfileTest, TheWriterChangesOneKeyAndKeepsTheRest) {
  // A replaced key takes the caller's spelling and loses the spaces around its value. A new key
  // goes after the last filled line of its section, ahead of any blank line. The file's own line
  // ending is used, and a last line without one stays without one when a key is added after it.
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* after;
  } cases[] = {
      {"new file", nullptr, "Main", "Computer Name", "[Main]\nComputer Name=box\n"},
      {"replace", "; note\n[Main]\nA=1\ncomputer name = old \nB=2\n[Debug]\nDump=1\n", "Main",
       "Computer Name", "; note\n[Main]\nA=1\nComputer Name=box\nB=2\n[Debug]\nDump=1\n"},
      {"add to section", "[Main]\nA=1\n\n[Debug]\nDump=1\n", "Main", "Computer Name",
       "[Main]\nA=1\nComputer Name=box\n\n[Debug]\nDump=1\n"},
      {"empty section", "[Main]\n[Debug]\nDump=1\n", "Main", "Computer Name",
       "[Main]\nComputer Name=box\n[Debug]\nDump=1\n"},
      {"new section", "[Debug]\nDump=1", "Main", "Computer Name",
       "[Debug]\nDump=1\n[Main]\nComputer Name=box\n"},
      {"CRLF kept", "[Main]\r\nPerformanceProfile=1\r\n", "Main", "Computer Name",
       "[Main]\r\nPerformanceProfile=1\r\nComputer Name=box\r\n"},
      {"CRLF replace", "[Main]\r\nComputer Name=x\r\nA=1\r\n", "Main", "Computer Name",
       "[Main]\r\nComputer Name=box\r\nA=1\r\n"},
      {"last line", "[Main]\nA=1", "Main", "Computer Name", "[Main]\nA=1\nComputer Name=box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's file, so that the case with a null before text really starts
    // without one.
    fs::remove(file_);
    if (c.before) WriteText(file_, c.before);
    EXPECT_TRUE(WriteProfileString(file_.string(), c.section, c.key, u"box"));
    EXPECT_EQ(ReadText(file_), c.after);
    // Nothing is left beside the profile.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
  // A line break inside a value would split it into two lines of the file, so the writer refuses
  // it.
  EXPECT_FALSE(WriteProfileString(file_.string(), "Main", "Computer Name", u"two\nlines"));
  // The writer can create a file but not the folders above it.
  EXPECT_FALSE(WriteProfileString((folder_ / "no" / "such.log").string(), "Main", "K", u"v"));
}

TEST_F(ProfileTest, WritersAtTheSameTimeNeverLeaveABrokenFile) {
  WriteText(file_, "[Main]\nPerformanceProfile=1\n[Debug]\nDump=1\n");
  std::atomic<bool> stop{false};
  // The reader thread counts bad reads here, and the total is checked once all threads have ended.
  std::atomic<int> broken{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    // w is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        WriteProfileString(file_.string(), "Main", "Computer Name",
                           platform::Utf8ToUtf16("host" + std::to_string(w)));
      }
    });
  }
  std::thread reader([&] {
    while (!stop) {
      // The default 0 differs from the stored 1, so a file seen missing, empty or half written
      // counts as broken.
      if (ReadProfileInt(file_.string(), "Main", "PerformanceProfile", 0) != 1 ||
          ReadProfileInt(file_.string(), "Debug", "Dump", 0) != 1) {
        ++broken;
      }
    }
  });
  // The writers are joined before stop is set, so the reader keeps checking until the last write
  // is done.
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(broken, 0);
  const std::string text = ReadText(file_);
  const std::string kept = "[Main]\nPerformanceProfile=1\nComputer Name=host";
  EXPECT_EQ(text.substr(0, kept.size()), kept);
  // Any writer may have been last, so the one digit after "host" is skipped and the rest compared
  // exactly.
  EXPECT_EQ(text.substr(kept.size() + 1), "\n[Debug]\nDump=1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// What ReadDebugProfileAt leaves in a fresh reporter.
struct Outcome {
  uint32_t result;
  uint32_t performance, methodInfo, dump;
  std::u16string src, dst;
};

// Uses a new reporter for each call, so fields the profile does not set show their initial values
// and nothing from an earlier case.
Outcome Read(const fs::path& file) {
  CZorvexStatus s;
  Outcome o;
  o.result = TalZorvex::ReadDebugProfileAt(file.u16string(), &s);
  o.performance = s.PerformanceProfile;
  o.methodInfo = s.MethodInfo;
  o.dump = s.Dump;
  o.src = s.SrcDumpPath;
  o.dst = s.DstDumpPath;
  return o;
}

TEST_F(ProfileTest, TheEngineTakesWhatTheProfileSwitchesOn) {
  const std::string long200(200, 's');
  const std::string long300(300, 'd');
  // PerformanceProfile decides first: when it is 0 or missing, the [Debug] switches are not taken.
  // Any other value is stored as 1, as the 7 shows. The dump paths are taken only when Dump is on,
  // so "filter rows" leaves its source path empty. A path of 300 characters is cut to 259.
  struct Case {
    const char* name;
    std::string text;
    Outcome want;
  } cases[] = {
      {"report only", "[Main]\nPerformanceProfile=1\n", {1, 1, 0, 0, u"", u""}},
      {"report off, dump on", "[Main]\nPerformanceProfile=0\n[Debug]\nMethodInfo=1\nDump=1\n"
                              "SrcDumpPath=a.yuv\n",
       {0, 0, 0, 0, u"", u""}},
      {"no main", "[Debug]\nDump=1\n", {0, 0, 0, 0, u"", u""}},
      {"filter rows", "[Main]\nPerformanceProfile=7\n[Debug]\nMethodInfo=1\nSrcDumpPath=a\n",
       {1, 1, 1, 0, u"", u""}},
      {"source only", "[Main]\nPerformanceProfile=1\n[Debug]\nDump=1\nSrcDumpPath=in.yuv\n",
       {1, 1, 0, 1, u"in.yuv", u""}},
      {"long paths",
       "[Main]\nPerformanceProfile=1\n[Debug]\nDump=1\nSrcDumpPath=" + long200 +
           "\nDstDumpPath=" + long300 + "\n",
       {1, 1, 0, 1, std::u16string(200, u's'), std::u16string(259, u'd')}},
  };
  const std::u16string computer = platform::ComputerName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting the file also removes the computer name the previous case added, so the name found
    // below was written by this call.
    WriteText(file_, c.text);
    const Outcome o = Read(file_);
    EXPECT_EQ(o.result, c.want.result);
    EXPECT_EQ(o.performance, c.want.performance);
    EXPECT_EQ(o.methodInfo, c.want.methodInfo);
    EXPECT_EQ(o.dump, c.want.dump);
    EXPECT_EQ(o.src, c.want.src);
    EXPECT_EQ(o.dst, c.want.dst);
    // The machine's name is written whatever the switches say.
    EXPECT_EQ(ReadProfileString(file_.string(), "Main", "Computer Name", u"", 259), computer);
  }
}

TEST_F(ProfileTest, NoProfileMeansNothingReadOrWritten) {
  // The fixture never created the file, so this reads a path that does not exist.
  const Outcome o = Read(file_);
  EXPECT_EQ(o.result, 0u);
  EXPECT_EQ(o.performance, 0u);
  // Writing the machine's name must not bring a profile into being.
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(Read(folder_).result, 0u);  // a folder is no profile
  EXPECT_EQ(Read(fs::path()).result, 0u);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST(ProfilePath, IsTheModulesOwnFileWithTheExtensionLog) {
  std::string self;
  // Looks up the module by the address of a function inside it, which gives the path the profile
  // name is built from.
  ASSERT_NE(platform::ModuleContaining(reinterpret_cast<const void*>(&TalZorvex::GetProfilePath),
                                       &self),
            nullptr);
  // This program has no extension: ".log" is added.
  EXPECT_EQ(TalZorvex::GetProfilePath(), platform::Utf8ToUtf16(self + ".log"));
}

TEST(ProfilePath, TakesTheNameWithoutItsExtension) {
  struct Row {
    const char* module;
    const char* profile;
  };
  // Only numbers after ".so" are cut along with it; "beta" is no number, so just that last part
  // goes. The ".so" in the folder name is left alone, a file name that starts with its only dot
  // counts as having no extension, and a path without a file name gives an empty profile path.
  const Row rows[] = {
      {"/opt/zv/lib/libzorvex.so", "/opt/zv/lib/libzorvex.log"},
      // The names a host's loader opens: the version numbers go with ".so".
      {"/opt/zv/lib/libzorvex.so.2", "/opt/zv/lib/libzorvex.log"},
      {"/opt/zv/lib/libzorvex.so.2.0.1", "/opt/zv/lib/libzorvex.log"},
      {"/a.so.d/libzorvex.so.2", "/a.so.d/libzorvex.log"},
      {"/x/libzorvex.so.beta", "/x/libzorvex.so.log"},
      {"/x/plugin.dll", "/x/plugin.log"},
      {"/x/program", "/x/program.log"},
      {"/x/.so", "/x/.so.log"},
      {"/x/", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(TalZorvex::ProfilePathFor(row.module), row.profile) << row.module;
}

}  // namespace
