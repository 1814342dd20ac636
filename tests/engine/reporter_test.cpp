// The reporter a host hands the engine: which stream each kind of message reaches, with which
// prefix, in each style. Whole lines are compared.
#include "engine/reporter.h"

#include <gtest/gtest.h>

namespace {

TEST(ReporterTest, EachStyleSendsEachMessageWhereItsHostPrintsIt) {
  const struct {
    Reporter::Style style;
    const char *out;
    const char *err;
  } cases[] = {
      {Reporter::Style::Authoring, "[INFO]: note\n", "[ERROR]: broken\n"},
      {Reporter::Style::Release, "", ""},
      {Reporter::Style::Export, "", "[ERROR]: export: broken\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    const Reporter reporter(c.style);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    reporter.info("note");
    reporter.error("broken");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

} // namespace
