// Definition-file parsing throughput on a generated file of template-like blocks (goal: at least
// 100 MB/s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "services/DefFileParser.h"

namespace {

// Generates definition text in memory and times one parser loading it and checking its structure
// again and again. The blocks mix strings, integers, fractions, exponents, hex values, a condition
// expression and comments, with numbered names so that blocks differ. The template grammar is
// chosen once, before the first load.
std::string MakeTemplates(size_t bytes) {
  std::string text;
  // The loop stops only after a whole block, so the text runs a little past the target; the extra
  // 4096 bytes cover that without reallocation.
  text.reserve(bytes + 4096);
  char line[256];
  for (int n = 0; text.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "# unit %d\nobject \"unit%d\" \"of\" \"UnitTank\"\n{\n", n, n);
    text += line;
    text += "  unit_type \"ground\";\n  sight 1200 800;\n  speed 2.5;\n  info_id \"tank_info\";\n";
    text += "  action_points 100 40 25.5;\n  noise 0.25 -1.5 3e2;\n  armor_thickness 10 20 30 40;\n";
    text += "  attack_strength 10 20 30 0 0 5;\n  sound_hit \"hit1\" \"hit2\" \"hit3\";\n";
    text += "  create_cond not ( \"tech_a\" or rnd 3 ) , 2;\n  tint 0xFF806040 0x10;\n";
    std::snprintf(line, sizeof line, "  bullet \"shell%d\" \"b\" \"c\";\n  upgrade %d \"armor\" 1.5;\n}\n", n, n);
    text += line;
  }
  return text;
}

void BM_ParseTemplates(benchmark::State& state) {
  const std::string text = MakeTemplates(10u << 20);
  DefFileParser parser;
  parser.UseTemplateGrammar();
  for (auto _ : state) {
    if (parser.LoadText(text.data(), text.size()) != 0 || parser.CheckStructure() != 0) {
      state.SkipWithError(parser.GetErrorText());
      break;
    }
    benchmark::DoNotOptimize(parser.GetBlockCount());
  }
  // Uses the real text length, which is slightly above 10 MiB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTemplates)->Unit(benchmark::kMillisecond);

}  // namespace
