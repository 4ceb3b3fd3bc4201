// The exported functions and the engine's answers before any frame, through
// the public header and the shared library alone.
#include <gtest/gtest.h>

#include <string>

#include "zorvex.h"

namespace {

TEST(EngineApi, VersionRecord) {
  EXPECT_EQ(ZorvexGetVer(nullptr), RESULT_INVALID_ARG);
  // Zeroed first, so a text pointer that the call leaves unset shows up as null below.
  ZorvexVersion v = {};
  ASSERT_EQ(ZorvexGetVer(&v), RESULT_OK);
  EXPECT_EQ(v.Major, 2u);
  EXPECT_EQ(v.Minor, 0u);
  EXPECT_EQ(v.Build, 1u);
  for (const char* text : v.Texts) {
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(std::string(text).empty());
  }
}

TEST(EngineApi, CreateAnswersByInterfaceVersion) {
  struct Case {
    const char* name;
    ZorvexCreateParams params;
    bool engine;
    int32_t code;
  };
  // A parameter counts only if its flag is set. The first case passes version 8 with flags 0 and
  // gets an engine, while the same 8 with CREATE_VERSION_VALID is refused. Refusals differ too:
  // version 8 is RESULT_UNSUPPORTED, versions 0 and 2 are RESULT_FAILED.
  const Case cases[] = {
      {"flags 0: version 1, a worker per processor", {0, 8, 5}, true, RESULT_OK},
      {"version 1 with a worker count", {CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, 7}, true, RESULT_OK},
      {"version 8", {CREATE_VERSION_VALID, 8, 0}, false, RESULT_UNSUPPORTED},
      {"version 2", {CREATE_VERSION_VALID, 2, 0}, false, RESULT_FAILED},
      {"version 0", {CREATE_VERSION_VALID, 0, 0}, false, RESULT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the expected codes is -100, so a match proves that ZorvexCreate wrote the code, on
    // success as well as on refusal.
    int32_t code = -100;
    IZorvexAccess* e = ZorvexCreate(&c.params, &code);
    EXPECT_EQ(e != nullptr, c.engine);
    EXPECT_EQ(code, c.code);
    // For the refused versions e is null; freeing null answers RESULT_OK, so both outcomes share
    // this line.
    EXPECT_EQ(ZorvexFree(e), RESULT_OK);
    IZorvexAccess* quiet = ZorvexCreate(&c.params, nullptr);  // no error pointer
    EXPECT_EQ(quiet != nullptr, c.engine);
    ZorvexFree(quiet);
  }
  int32_t code = -100;
  EXPECT_EQ(ZorvexCreate(nullptr, &code), nullptr);
  EXPECT_EQ(code, RESULT_INVALID_ARG);
  EXPECT_EQ(ZorvexCreate(nullptr, nullptr), nullptr);
  EXPECT_EQ(ZorvexFree(nullptr), RESULT_OK);
}

TEST(EngineApi, CallsBeforeAnyFrame) {
  ZorvexCreateParams p = {0, 0, 0};
  int32_t code = -100;
  IZorvexAccess* e = ZorvexCreate(&p, &code);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(code, RESULT_OK);
  // Uninit and Reset succeed on an engine that was never initialised, so cleanup code needn't
  // track whether Init ran.
  EXPECT_EQ(e->Uninit(INIT_FLAG_ENGINE), RESULT_OK);  // before any Init
  EXPECT_EQ(e->Reset(0), RESULT_OK);
  InitParams params = {};
  params.Source = {128, 128, 64, 128, 64, FORMAT_PLANAR420};
  params.Destination = params.Source;
  EXPECT_EQ(e->Init(0, &params), RESULT_FAILED);  // without the engine flag nothing happens
  ParamRecord on = {PARAM_MASK_ENABLED, 1, 0, 0};
  // Also proves that the refused Init above left no state behind: the same parameters succeed only
  // once the engine flag is passed.
  EXPECT_EQ(e->SetParam(FEATURE_DEBLOCK, &on), RESULT_INVALID_ARG);  // still not initialised
  EXPECT_EQ(e->Init(INIT_FLAG_ENGINE, &params), RESULT_OK);
  EXPECT_EQ(e->Init(INIT_FLAG_ENGINE, &params), RESULT_OK);  // replaces the first
  // Both data pointers are null, and this control code is still answered with RESULT_OK.
  EXPECT_EQ(e->Control(0x1000006, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(e->Uninit(INIT_FLAG_ENGINE), RESULT_OK);
  // A repeated Uninit is no error, but the engine object lives on until ZorvexFree.
  EXPECT_EQ(e->Uninit(INIT_FLAG_ENGINE), RESULT_OK);
  EXPECT_EQ(ZorvexFree(e), RESULT_OK);
}

}  // namespace
