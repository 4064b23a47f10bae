// The HTML window's page check runs on the UI thread before the window parses a page: the fit of
// pages as large as a fetch brings whose comments have no end (the window's parser would look for
// each end up to the end of the page), beside the fit of 8 MiB of plain paragraphs, a page the check
// met before. Each is cut to its first part; the whole of the window's answer to such a page (check,
// parse and layout of the part) is to stay well under 2 s.
#include <benchmark/benchmark.h>

#include <string>

#include "channel/PageShape.h"

namespace {

constexpr size_t kMostAFetchBrings = 8u << 20;

// Paragraphs up to size, every `every`-th with an unclosed comment (0: none).
std::wstring Paragraphs(size_t size, int every) {
  std::wstring page = L"<html><body>";
  for (int i = 1; page.size() < size; ++i) page += every > 0 && i % every == 0 ? L"<p>x</p><!--\n" : L"<p>x</p>\n";
  return page;
}

void Fit(benchmark::State& state, const std::wstring& page) {
  for (auto _ : state) {
    size_t cut = 0;
    std::string why;
    benchmark::DoNotOptimize(channel::FitPage(page, &cut, &why));
    benchmark::DoNotOptimize(channel::FirstPart(page, cut).size());
  }
  state.SetLabel("ms per fit of a " + std::to_string(page.size() >> 20) + " MiB page and its first part");
}

void BM_FitUnclosedCommentsEachParagraph(benchmark::State& state) { Fit(state, Paragraphs(1u << 20, 1)); }
BENCHMARK(BM_FitUnclosedCommentsEachParagraph)->Unit(benchmark::kMillisecond);

void BM_FitUnclosedCommentsEvery64(benchmark::State& state) { Fit(state, Paragraphs(kMostAFetchBrings, 64)); }
BENCHMARK(BM_FitUnclosedCommentsEvery64)->Unit(benchmark::kMillisecond);

void BM_FitParagraphsPeer(benchmark::State& state) { Fit(state, Paragraphs(kMostAFetchBrings, 0)); }
BENCHMARK(BM_FitParagraphsPeer)->Unit(benchmark::kMillisecond);

}  // namespace
