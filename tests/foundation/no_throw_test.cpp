/*
 * Checks that the wrapper returns a callable's own result code unchanged and turns bad_alloc and
 * runtime_error into two different codes.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "api/no_throw.h"

namespace TalZorvex {
namespace {

TEST(NoThrow, ExceptionsBecomeResultCodes) {
  EXPECT_EQ(NoThrow([] { return int32_t{RESULT_MORE_OUTPUT}; }), RESULT_MORE_OUTPUT);
  EXPECT_EQ(NoThrow([]() -> int32_t { throw std::bad_alloc(); }), RESULT_NO_MEMORY);
  EXPECT_EQ(NoThrow([]() -> int32_t { throw std::runtime_error("x"); }), RESULT_FAILED);
}

}  // namespace
}  // namespace TalZorvex
