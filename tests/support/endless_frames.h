// Fragment shaders whose frames do not end, for the tests of the frame guard: loops a compiler
// cannot remove, with a body heavy enough that Mesa's software rasteriser, which cuts a shader's
// loops off after 65535 rounds in all (nesting them does not help), still spends a long time on
// a frame of a few hundred pixels square: about 40 s on 15 idle cores, where a body of 4 steps
// took 2.4 s and a frame that was meant to be stuck ended before the watchdog's test of it.
#pragma once

namespace test_support {

// The loop's body: `acc` reaches the colour, so the loop cannot be left out.
#define TEST_SUPPORT_HEAVY_ROUND                                                                \
  "acc += sin(acc + time) * cos(acc - time) + sqrt(abs(acc) + 1.0) - 1.0; "
#define TEST_SUPPORT_HEAVY_ROUNDS_4                                                             \
  TEST_SUPPORT_HEAVY_ROUND TEST_SUPPORT_HEAVY_ROUND TEST_SUPPORT_HEAVY_ROUND                    \
      TEST_SUPPORT_HEAVY_ROUND
#define TEST_SUPPORT_HEAVY_ROUNDS_16                                                            \
  TEST_SUPPORT_HEAVY_ROUNDS_4 TEST_SUPPORT_HEAVY_ROUNDS_4 TEST_SUPPORT_HEAVY_ROUNDS_4          \
      TEST_SUPPORT_HEAVY_ROUNDS_4
// 64 steps a round.
#define TEST_SUPPORT_HEAVY_ROUNDS                                                               \
  TEST_SUPPORT_HEAVY_ROUNDS_16 TEST_SUPPORT_HEAVY_ROUNDS_16 TEST_SUPPORT_HEAVY_ROUNDS_16       \
      TEST_SUPPORT_HEAVY_ROUNDS_16

// Never finishes a frame: `acc` stays bounded, so the break never comes.
inline constexpr const char *ENDLESS_FRAGMENT =
    "#version 330 core\n"
    "uniform float time;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  float acc = 0.0;\n"
    "  for (;;) { " TEST_SUPPORT_HEAVY_ROUNDS "if (acc > 1e30) break; }\n"
    "  colour = vec4(acc, 0.0, 0.0, 1.0);\n"
    "}\n";

// `bound` rounds (uniform float bound), then the colour (0.2, 0.8, 0.4): a frame that ends
// quickly for a small bound, and never for one beyond 2^24, which a float counter does not
// reach.
inline constexpr const char *BOUNDED_FRAGMENT =
    "#version 330 core\n"
    "uniform float time;\n"
    "uniform float bound;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  float acc = 0.0;\n"
    "  for (float i = 0.0; i < bound; i += 1.0) { " TEST_SUPPORT_HEAVY_ROUNDS "}\n"
    "  colour = vec4(0.2, 0.8, 0.4 + step(1.0e30, acc), 1.0);\n"
    "}\n";

// ENDLESS_FRAGMENT in Shadertoy's convention: a bare `mainImage`.
inline constexpr const char *ENDLESS_MAIN_IMAGE =
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "  float time = iTime;\n"
    "  float acc = 0.0;\n"
    "  for (;;) { " TEST_SUPPORT_HEAVY_ROUNDS "if (acc > 1e30) break; }\n"
    "  fragColor = vec4(acc, 0.0, 0.0, 1.0);\n"
    "}\n";

#undef TEST_SUPPORT_HEAVY_ROUNDS
#undef TEST_SUPPORT_HEAVY_ROUNDS_16
#undef TEST_SUPPORT_HEAVY_ROUNDS_4
#undef TEST_SUPPORT_HEAVY_ROUND

} // namespace test_support
