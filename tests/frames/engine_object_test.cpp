// The engine object: its worker count and the answers of an engine built
// without a chain, on described machines.
#include <gtest/gtest.h>

#include "api/zorvex_fr.h"
#include "chain/scoped_machine.h"

namespace {

using TalZorvex::CZorvexFr;

CZorvexFr* Create(uint32_t flags, uint32_t threads, int32_t* code) {
  ZorvexCreateParams p = {flags, 1, threads};
  return static_cast<CZorvexFr*>(ZorvexCreate(&p, code));
}

TEST(EngineObject, WorkerCountIsEvenAndBetween2And16) {
  struct Case {
    uint32_t flags, threads, processors, want;
  };
  const Case cases[] = {
      {CREATE_THREADS_VALID, 1, 8, 2},   {CREATE_THREADS_VALID, 2, 8, 2},
      {CREATE_THREADS_VALID, 3, 8, 4},   {CREATE_THREADS_VALID, 7, 8, 8},
      {CREATE_THREADS_VALID, 15, 8, 16}, {CREATE_THREADS_VALID, 17, 8, 16},
      {CREATE_THREADS_VALID, 33, 8, 16}, {CREATE_THREADS_VALID, 0xFFFFFFFF, 8, 2},
      {CREATE_THREADS_VALID, 0, 6, 6},   {0, 12, 1, 2},
      {0, 0, 5, 6},                      {0, 0, 24, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.threads) + " " +
                 std::to_string(c.processors));
    zvtest::ScopedMachine machine(zvtest::NormalMachine(c.processors));
    int32_t code = -100;
    CZorvexFr* e = Create(c.flags, c.threads, &code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(code, RESULT_OK);
    EXPECT_EQ(e->Threads, c.want);
    ASSERT_NE(e->Chain, nullptr);
    EXPECT_EQ(e->Chain->Threads, c.want);
    ZorvexFree(e);
  }
}

// A processor without MMX, SSE and SSE2, or one that reports no processor
// count, gives an engine without a chain, with -4; it answers every call as
// an engine without a chain does and is freed normally.
TEST(EngineObject, EngineWithoutChainAnswersFromItsTable) {
  TalZorvex::MachineDescription noSse2 = zvtest::NormalMachine(4);
  noSse2.FeatureEdx = (1u << 23) | (1u << 25);
  const TalZorvex::MachineDescription noCount = zvtest::NormalMachine(0);
  for (const TalZorvex::MachineDescription& m : {noSse2, noCount}) {
    zvtest::ScopedMachine machine(m);
    int32_t code = -100;
    CZorvexFr* e = Create(0, 0, &code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(code, RESULT_UNSUPPORTED);
    EXPECT_EQ(e->Chain, nullptr);
    InitParams params = {};
    params.Source = {128, 128, 64, 128, 64, FORMAT_PLANAR420};
    params.Destination = params.Source;
    PlaneSet planes = {};
    ParamRecord record = {};
    int64_t start = 0, stop = 0;
    EXPECT_EQ(e->Init(INIT_FLAG_ENGINE, &params), RESULT_FAILED);
    EXPECT_EQ(e->Uninit(INIT_FLAG_ENGINE), RESULT_OK);
    EXPECT_EQ(e->Reset(0), RESULT_OK);
    EXPECT_EQ(e->AddFrame(&planes, 0, 1), RESULT_FAILED);
    EXPECT_EQ(e->GetFrame(&planes, &start, &stop), RESULT_FAILED);
    EXPECT_EQ(e->GetParam(FEATURE_DEBLOCK, &record), RESULT_FAILED);
    EXPECT_EQ(e->SetParam(FEATURE_DEBLOCK, &record), RESULT_FAILED);
    EXPECT_EQ(e->Control(CONTROL_SET_SPLIT_MODE, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(ZorvexFree(e), RESULT_OK);
  }
}

}  // namespace
