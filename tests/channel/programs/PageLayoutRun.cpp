// The toolkit's HTML window over one page, as the channel's web view gives it: the page's bytes (one
// character a byte, as the shape's fuzz harness reads them) through the same fit as the view's guard
// (the whole page, its first part with the closing line, or the note of a refusal), then into a
// window of the lobby's size on the main thread, parsed, laid out and drawn. Prints what it was
// given and how long the window took, and for a first part where the window put the last word of
// its closing line, and ends 0; a page that the window cannot take ends it otherwise (a crash, or
// killed by the test at its deadline). With a second file, writes the window's text there.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/init.h>
#include <wx/log.h>

#include "channel/PageShape.h"

namespace {
// The cell of the word, in the order the window holds its cells; null without one.
const wxHtmlCell* FindWord(const wxHtmlCell* cell, const wxString& word) {
  for (; cell; cell = cell->GetNext()) {
    if (const wxHtmlCell* child = cell->GetFirstChild()) {
      if (const wxHtmlCell* found = FindWord(child, word)) return found;
    } else if (cell->ConvertToText(nullptr) == word) {
      return cell;
    }
  }
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: page_layout_run <page file> [<text file>]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "page_layout_run: cannot read %s\n", argv[1]);
    return 2;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::wstring page(bytes.begin(), bytes.end());
  size_t cut = 0;
  std::string why;
  std::wstring given;
  const char* fit = "whole";
  switch (channel::FitPage(page, &cut, &why)) {
    case channel::PageFit::Whole:
      given = page;
      break;
    case channel::PageFit::FirstPart:
      given = channel::FirstPart(page, cut);
      fit = "first part";
      break;
    case channel::PageFit::Refused:
      given = L"<html><body><p>This page cannot be shown.</p></body></html>";
      fit = "refused";
      break;
  }
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "page_layout_run: the toolkit does not start (no display?)\n");
    return 3;
  }
  {
    wxLogNull quiet;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxPoint(0, 0), wxSize(1280, 800));
    // The size of a lobby tab's page in the client's window.
    auto* html = new wxHtmlWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(1278, 764), wxHW_DEFAULT_STYLE);
    frame->Show();
    const auto start = std::chrono::steady_clock::now();
    html->SetPage(wxString(given.data(), given.size()));
    html->Refresh();
    html->Update();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s, %zu characters, %lld ms\n", fit, given.size(), (long long)ms);
    if (cut > 0) {
      const wxHtmlCell* word = FindWord(html->GetInternalRepresentation(), "part.");
      if (!word) {
        std::printf("closing line: none\n");
      } else {
        const wxPoint at = word->GetAbsPos();
        std::printf("closing line at %d %d, %d wide\n", at.x, at.y, word->GetWidth());
      }
    }
    if (argc == 3) std::ofstream(argv[2], std::ios::binary) << html->ToText().utf8_str();
    std::fflush(stdout);
  }
  // What the toolkit leaves at its end is not what is measured here.
  std::_Exit(0);
}
