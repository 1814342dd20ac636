// The conditions of `#if` as the compiler reads them: operators, precedence, numbers, macros
// and `defined`; and what preprocess() keeps of a source, in place.
#include "shadertoy/preprocessor.h"

#include <gtest/gtest.h>

namespace {

TEST(Preprocessor, ConditionsEvaluateAsTheCompilerDoes) {
  shadertoy::Macros macros;
  macros["A"] = {"2", false};
  // B names A, so the case "B == 6" holds only when a replacement is expanded in its turn: (A *
  // 3), then (2 * 3), then 6.
  macros["B"] = {"(A * 3)", false};
  // The inner SELF must not be expanded again, or this would never end. It counts as an undefined
  // name, 0, which gives 0 + 1 = 1.
  macros["SELF"] = {"SELF + 1", false};
  macros["EMPTY"] = {"", false};
  macros["F"] = {"x + 1", true};
  // The operators without parentheses pin precedence: in "6 & 3 | 8 ^ 1" the & gives 2, the ^
  // gives 9, and 2 | 9 is 11. The sum of numbers mixes bases: 31 + 8 + 3 = 42.
  const struct {
    const char *expression;
    long long value;
  } cases[] = {
      {"1 + 2 * 3", 7},         {"(1 + 2) * 3", 9},        {"10 - 4 - 3", 3},
      {"7 / 2", 3},             {"-7 % 3", -1},            {"1 << 4 >> 2", 4},
      {"2 < 3 == 1", 1},        {"3 >= 3 && 2 > 3", 0},    {"0 || 5", 1},
      {"6 & 3 | 8 ^ 1", 11},    {"!0 + ~0", 0},            {"-(-3)", 3},
      {"0x1F + 010 + 3u", 42},  {"1 ? 2 : 3", 2},          {"0 ? 2 : 1 ? 4 : 5", 4},
      {"B == 6", 1},            {"defined A", 1},          {"defined(C)", 0},
      {"!defined C && A", 1},   {"UNDEFINED + 1", 1},      {"SELF", 1},
      {"F(3)", 0},              {"EMPTY 1", 1},            {"1 << 70", 0},
  };
  for (const auto &c : cases) {
    // No case expects -99, so an evaluate() that returned true without setting the value would be
    // caught.
    long long value = -99;
    EXPECT_TRUE(shadertoy::evaluate(c.expression, macros, value)) << c.expression;
    EXPECT_EQ(value, c.value) << c.expression;
  }
  // "5 % (A - 2)" fails only once A has become 2 and the divisor 0; "09" fails because a leading 0
  // means octal.
  for (const char *bad : {"", "1 +", "(1", "1 / 0", "5 % (A - 2)", "1.5", "1 2", "0x", "09",
                          "defined", "1 ? 2", "#"}) {
    long long value = 0;
    EXPECT_FALSE(shadertoy::evaluate(bad, macros, value)) << bad;
  }
}

TEST(Preprocessor, LeftOutGroupsDirectivesAndCommentsAreBlankedInPlace) {
  const std::string source = "a /* x\ny */ b\n"
                             "#define ON 1\n"
                             "#if ON\n"
                             "kept\n"
                             "#else\n"
                             "gone\n"
                             "#endif\n"
                             "#ifdef OFF // off\n"
                             "gone \\\n"
                             "too\n"
                             "#elif defined(ON)\n"
                             "  also\n"
                             "#endif\n"
                             "#undef ON\n"
                             "#define F(x) (x)\n"
                             "end";
  const shadertoy::Preprocessed kept = shadertoy::preprocess(source, {{"OFF0", {"0", false}}});
  // Blanked text becomes spaces, so an offset in the result is the same offset in the source.
  ASSERT_EQ(kept.code.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i)
    ASSERT_EQ(kept.code[i] == '\n', source[i] == '\n') << "line ends stay, at " << i;
  std::string words;
  for (char c : kept.code)
    if (c != ' ')
      words += c;
  EXPECT_EQ(words, "a\nb\n\n\nkept\n\n\n\n\n\n\n\nalso\n\n\n\nend");
  // The macros returned are those in force at the end of the source, so the #undef has removed ON.
  EXPECT_EQ(kept.macros.count("ON"), 0u);
  EXPECT_EQ(kept.macros.count("OFF0"), 1u);
  ASSERT_EQ(kept.macros.count("F"), 1u);
  EXPECT_TRUE(kept.macros.at("F").functionLike);
  EXPECT_EQ(kept.macros.at("F").replacement, "(x)");
}

TEST(Preprocessor, UnbalancedGroupsNeverFail) {
  // "#endif\n" is 7 characters long, so x is still at its own offset, 7.
  EXPECT_EQ(shadertoy::preprocess("#endif\nx\n#else\ny\n", {}).code.find('x'), 7u);
  // A group that is never closed reaches to the end of the source.
  EXPECT_EQ(shadertoy::preprocess("#if 0\nx\n", {}).code.find('x'), std::string::npos);
}

} // namespace
