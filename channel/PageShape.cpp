#include "channel/PageShape.h"

#include <cwctype>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace channel {
namespace {

constexpr size_t kNone = size_t(-1);

bool White(wchar_t c) { return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t'; }

// What the window's handler of a tag does with the tag's inside.
enum class Inner {
  Plain,    // no handler, or one that leaves the inside to the parser: parsed only when the tag is closed
  Always,   // parses the inside itself, also when the tag is not closed (it then reaches to the end)
  Skipped,  // takes the inside as text, or drops it
  Again,    // <pre>: parses its inside again as a document of its own
  List,     // <ol>, <ul>: as Always, in a list of its own
};

Inner InnerOf(std::wstring_view name) {
  static const std::unordered_map<std::wstring_view, Inner> handlers = [] {
    std::unordered_map<std::wstring_view, Inner> m;
    for (const wchar_t* n : {L"FONT", L"U", L"STRIKE", L"DEL", L"B", L"STRONG", L"I", L"EM", L"CITE", L"ADDRESS", L"TT", L"CODE",
                             L"KBD", L"SAMP", L"H1", L"H2", L"H3", L"H4", L"H5", L"H6", L"BIG", L"SMALL", L"BLOCKQUOTE", L"SUB",
                             L"SUP", L"SPAN", L"A", L"CENTER", L"DIV", L"DL", L"MAP", L"TABLE", L"TR", L"TD", L"TH"})
      m[n] = Inner::Always;
    m[L"OL"] = m[L"UL"] = Inner::List;
    for (const wchar_t* n : {L"TITLE", L"SCRIPT", L"STYLE"}) m[n] = Inner::Skipped;
    m[L"PRE"] = Inner::Again;
    return m;
  }();
  const auto it = handlers.find(name);
  return it == handlers.end() ? Inner::Plain : it->second;
}

bool Cdata(std::wstring_view name) { return name == L"SCRIPT" || name == L"STYLE"; }

// What a tag is to the columns of a table: the window's layout of a row of k cells takes time that
// grows as k * k, as a run does.
enum class Row { None, Starts, Cell };
Row RowPart(std::wstring_view name) {
  if (name == L"TABLE" || name == L"TR") return Row::Starts;
  if (name == L"TD" || name == L"TH") return Row::Cell;
  return Row::None;
}

// Tags that begin a line or a box of their own: the layout may break a run there.
bool Block(std::wstring_view name) {
  static const std::unordered_map<std::wstring_view, bool> blocks = [] {
    std::unordered_map<std::wstring_view, bool> m;
    for (const wchar_t* n : {L"P", L"BR", L"DIV", L"CENTER", L"BLOCKQUOTE", L"TABLE", L"TR", L"TD", L"TH", L"UL", L"OL", L"LI", L"DL",
                             L"DT", L"DD", L"HR", L"H1", L"H2", L"H3", L"H4", L"H5", L"H6", L"PRE", L"TITLE", L"ADDRESS"})
      m[n] = true;
    return m;
  }();
  return blocks.count(name) != 0;
}

class Measure {
 public:
  Measure(std::wstring_view s, size_t offset, size_t maxDepth, uint64_t maxWork, uint64_t maxLayout, int preLevel)
      : s_(s), n_(s.size()), offset_(offset), maxDepth_(maxDepth), maxWork_(maxWork), maxLayout_(maxLayout), preLevel_(preLevel) {}

  // base: the levels already in use below this document; lists: the lists that hold it.
  void run(size_t base, int lists, PageShape* shape) {
    shape_ = shape;
    base_ = base;
    baseLists_ = lists;
    cache();
    if (!stopped()) tree();
    if (!stopped()) parse();
  }

 private:
  struct Item {
    size_t key;
    bool closed = false;  // an opening tag with its closing tag
    size_t end1 = kNone, end2 = kNone;
  };
  struct Tag {
    size_t start, begin, end1, end2;  // the tag; after it; its closing tag; after that
    bool ending;
    Inner inner;
    bool cdata, block;
    Row row;
  };
  struct Piece {
    size_t start, end;
  };

  bool stopped() const { return shape_->tooDeep || shape_->tooCostly || shape_->tooLong; }
  void spend(uint64_t steps) {
    shape_->work += steps;
    if (shape_->work > maxWork_) shape_->tooCostly = true;
  }
  void reach(size_t levels) {
    shape_->depth = std::max(shape_->depth, base_ + levels);
    if (shape_->depth > maxDepth_) shape_->tooDeep = true;
  }

  // A cell of the layout at pos (a word, a line, a line break or a tag) that continues the run
  // before it: each cell costs one, and a run of k cells k * k / kLayoutRunShare more.
  void cell(size_t pos) {
    ++run_;
    runPairs_ += 2 * run_ - 1;
    const uint64_t more = runPairs_ / kLayoutRunShare;
    runPairs_ -= more * kLayoutRunShare;
    shape_->layout += 1 + more;
    if (shape_->layout > maxLayout_) {
      shape_->tooLong = true;
      shape_->cut = offset_ + pos;
    }
  }
  void breakRun() { run_ = runPairs_ = 0; }
  // A cell of a table's row, k * k / kLayoutRunShare for the row's k. A table inside a cell starts
  // the count again: the cells between cost their tags at least, which the bound holds to a few.
  void column(const Tag& t) {
    if (t.row == Row::Starts) columns_ = columnPairs_ = 0;
    if (t.row != Row::Cell) return;
    ++columns_;
    columnPairs_ += 2 * columns_ - 1;
    const uint64_t more = columnPairs_ / kLayoutRunShare;
    columnPairs_ -= more * kLayoutRunShare;
    shape_->layout += more;
    if (shape_->layout > maxLayout_) {
      shape_->tooLong = true;
      shape_->cut = offset_ + t.start;
    }
  }
  // A character of the word at pos: the layout measures each, every kLayoutCharsPerCell of them
  // as long as a cell.
  void character(size_t pos) {
    if (++chars_ < kLayoutCharsPerCell) return;
    chars_ = 0;
    if (++shape_->layout > maxLayout_) {
      shape_->tooLong = true;
      shape_->cut = offset_ + pos;
    }
  }

  // A piece of text as the layout gets it: words between white space; in a <pre> each line a word
  // and each line break a cell, all of it one run.
  void layoutText(size_t start, size_t end) {
    bool in = false;
    size_t word = start;
    for (size_t i = start; i < end && !stopped(); ++i) {
      const wchar_t c = s_[i];
      if (preLevel_ > 0) {
        if (c == L'\n') {
          cell(i);
          in = false;
        } else {
          if (!in) cell(word = i);
          in = true;
          character(word);
        }
      } else if (White(c)) {
        in = false;
        breakRun();
      } else {
        if (!in) cell(word = i);
        in = true;
        character(word);
      }
    }
  }

  // A comment "<!--" up to "--" and a '>' (white space between them allowed); false when the text
  // at start is none. start ends on its '>', or after "<!--" when it has no end.
  bool skipComment(size_t& start) const {
    size_t p = start;
    if (++p >= n_ || s_[p] != L'!') return false;
    if (++p >= n_ || s_[p] != L'-') return false;
    if (++p >= n_ || s_[p] != L'-') return false;
    start = p;
    int dashes = 0;
    while (++p < n_) {
      const wchar_t c = s_[p];
      if (White(c) && dashes >= 2) continue;
      if (c == L'>' && dashes >= 2) {
        start = p;
        break;
      }
      dashes = c == L'-' ? dashes + 1 : 0;
    }
    return true;
  }

  // The tag cache: every tag with a '>' after it, its name, and for an opening tag the closing tag
  // that matches it (the latest opening tag of that name that has none yet).
  void cache() {
    // The opening tags without their closing tag yet, by name.
    std::unordered_map<std::wstring, size_t> names;
    std::vector<std::vector<size_t>> open;
    std::wstring name;
    const auto idOf = [&](std::wstring_view n) {
      name.assign(n);
      if (const auto it = names.find(name); it != names.end()) return it->second;
      names.emplace(name, open.size());
      open.emplace_back();
      return open.size() - 1;
    };
    items_.reserve(size_t(std::count(s_.begin(), s_.end(), L'<')));
    std::wstring read;
    for (size_t pos = 0; pos < n_ && !stopped(); ++pos) {
      if (s_[pos] != L'<') continue;
      const size_t from = pos;
      if (skipComment(pos)) {
        spend(pos - from + 1);
        continue;
      }
      const size_t start = pos++;
      read.clear();
      while (pos < n_ && read.size() < 255 && s_[pos] != L'>' && !std::iswspace(wint_t(s_[pos]))) read.push_back(wchar_t(std::towupper(wint_t(s_[pos++]))));
      while (pos < n_ && s_[pos] != L'>') ++pos;
      spend(pos - start + 1);
      if (pos == n_) {
        --pos;
        continue;
      }
      const size_t index = items_.size();
      items_.push_back(Item{start});
      if (start + 1 < n_ && s_[start + 1] == L'/') {
        // The parser looks back through the whole cache for it.
        std::vector<size_t>& of = open[idOf(std::wstring_view(read).substr(read.empty() ? 0 : 1))];
        if (!of.empty()) {
          Item& opening = items_[of.back()];
          spend(index - of.back());
          of.pop_back();
          opening.closed = true;
          opening.end1 = start;
          opening.end2 = pos + 1;
        } else {
          spend(index + 1);
        }
        continue;
      }
      open[idOf(read)].push_back(index);
      if (!Cdata(read)) continue;
      const std::wstring& key = read;
      // A script or style: its inside up to its closing tag is no tags.
      const size_t before = pos;
      bool found = false;
      while (pos < n_) {
        while (pos + 1 < n_ && (s_[pos] != L'<' || s_[pos + 1] != L'/')) ++pos;
        if (s_[pos] == L'<') ++pos;
        size_t matched = 0;
        while (pos < n_ && matched < key.size()) {
          const wchar_t c = s_[pos];
          if (c == L'>' || c == L'<') break;
          if (wchar_t(std::towupper(wint_t(c))) == key[matched])
            ++matched;
          else if (!White(c))
            matched = 0;
          ++pos;
        }
        if (matched == key.size()) {
          pos = pos >= key.size() + 3 ? pos - key.size() - 3 : 0;
          found = true;
          break;
        }
        ++pos;
      }
      spend(std::max(pos, before) - before + 1);
      if (!found) pos = before;
    }
  }

  // What the cache says of the tag at this place: its ends, and whether it has a closing tag. A
  // place that the cache does not know runs to the end, as if closed there.
  void query(size_t at, size_t* end1, size_t* end2, bool* ending) {
    const auto it = std::lower_bound(items_.begin(), items_.end(), at, [](const Item& i, size_t p) { return i.key < p; });
    // The parser walks the cache from where it last stood.
    if (it == items_.end() || it->key != at) {
      spend(items_.size() + 1);
      cachePos_ = at < (items_.empty() ? 0 : items_[std::min(cachePos_, items_.size() - 1)].key) ? 0 : items_.size();
      *end1 = *end2 = n_;
      *ending = true;
      return;
    }
    const size_t index = size_t(it - items_.begin());
    spend((index > cachePos_ ? index - cachePos_ : cachePos_ - index) + 1);
    cachePos_ = index;
    if (it->closed) {
      *end1 = it->end1;
      *end2 = it->end2;
      *ending = true;
    } else {
      *end1 = *end2 = n_;
      *ending = false;
    }
  }

  // The tag at pos, read as the tag tree reads it (a '>' inside a quoted value does not end it), with
  // its ends clipped to the range that holds it.
  Tag makeTag(size_t pos, size_t end) {
    Tag t;
    size_t i = pos + 1;
    wchar_t c = 0;
    tagName_.clear();
    while (i < end && (c = s_[i++]) != L' ' && c != L'\r' && c != L'\n' && c != L'\t' && c != L'>' && c != L'/')
      tagName_.push_back(c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c);
    t.start = pos;
    t.inner = InnerOf(tagName_);
    t.cdata = Cdata(tagName_);
    t.block = Block(tagName_);
    t.row = RowPart(tagName_);
    if (s_[i - 1] != L'>') {
      enum { BeforeName, Name, BeforeEq, BeforeValue, Value } state = BeforeName;
      wchar_t quote = 0;
      while (i < end) {
        c = s_[i++];
        if (c == L'>' && !(state == Value && quote != 0)) break;
        switch (state) {
          case BeforeName:
            if (!White(c)) state = Name;
            break;
          case Name:
            if (White(c))
              state = BeforeEq;
            else if (c == L'=')
              state = BeforeValue;
            break;
          case BeforeEq:
            if (c == L'=')
              state = BeforeValue;
            else if (!White(c))
              state = Name;
            break;
          case BeforeValue:
            if (!White(c)) {
              quote = c == L'"' || c == L'\'' ? c : 0;
              state = Value;
            }
            break;
          case Value:
            if ((quote != 0 && c == quote) || (quote == 0 && White(c))) state = BeforeName;
            break;
        }
      }
    }
    spend(i - pos);
    t.begin = i;
    query(pos, &t.end1, &t.end2, &t.ending);
    t.end1 = std::min(t.end1, end);
    t.end2 = std::min(t.end2, end);
    return t;
  }

  // The tag tree and the text pieces, in the order the parser makes them; each level of the tree is a
  // level of the parser's recursion.
  void tree() {
    struct Frame {
      size_t tag, end, i, text;
    };
    std::vector<Frame> frames{{kNone, n_, 0, 0}};
    tags_.reserve(items_.size());
    pieces_.reserve(items_.size() + 1);
    while (!frames.empty() && !stopped()) {
      Frame& f = frames.back();
      if (f.i >= f.end) {
        if (f.end > f.text) pieces_.push_back({f.text, f.end});
        const size_t tag = f.tag;
        frames.pop_back();
        if (!frames.empty()) frames.back().i = frames.back().text = tags_[tag].end2;
        continue;
      }
      if (s_[f.i] != L'<') {
        ++f.i;
        continue;
      }
      spend(1);
      if (f.i > f.text) pieces_.push_back({f.text, f.i});
      size_t p = f.i;
      if (skipComment(p)) {
        f.i = f.text = p + 1;
      } else if (f.i + 1 < f.end && s_[f.i + 1] != L'/') {
        tags_.push_back(makeTag(f.i, f.end));
        const Tag& t = tags_.back();
        if (!t.ending) {
          f.i = f.text = t.begin;
        } else if (t.end1 <= t.begin) {
          f.i = f.text = t.end2;
        } else {
          const size_t tag = tags_.size() - 1;
          // A script's or style's inside is one piece of text.
          const size_t i = t.cdata ? t.end1 : t.begin;
          frames.push_back({tag, t.end1, i, t.begin});
          reach(frames.size());
        }
      } else {
        while (f.i < f.end && s_[f.i] != L'>') ++f.i;
        f.text = f.i < f.end ? f.i + 1 : f.i;
      }
    }
  }

  // The parse: text pieces and tags in order, each tag handed to its handler, which may parse the
  // tag's inside (a level deeper). Where a range ends in something that is neither (a closing tag
  // that closes nothing, a comment, an unclosed tag), the parser takes the next piece or tag after
  // the range before it notices: that one nests a level deeper too.
  void parse() {
    struct Frame {
      size_t begin, end;
      bool list;
    };
    std::vector<Frame> frames{{0, n_, false}};
    int lists = baseLists_;
    size_t tag = 0, piece = 0;
    while (!frames.empty() && !stopped()) {
      const size_t f = frames.size() - 1;
      if (frames[f].begin >= frames[f].end) {
        lists -= frames[f].list;
        frames.pop_back();
        continue;
      }
      while (tag < tags_.size() && tags_[tag].begin < frames[f].begin) ++tag;
      while (piece < pieces_.size() && pieces_[piece].start < frames[f].begin) ++piece;
      spend(1);
      if (piece < pieces_.size() && (tag == tags_.size() || pieces_[piece].start < tags_[tag].begin)) {
        layoutText(pieces_[piece].start, pieces_[piece].end);
        frames[f].begin = pieces_[piece++].end;
        continue;
      }
      if (tag == tags_.size()) {
        lists -= frames[f].list;
        frames.pop_back();
        continue;
      }
      const Tag& t = tags_[tag++];
      frames[f].begin = t.ending ? t.end2 : t.begin;
      // A tag whose handler takes its inside makes a cell before it and one after.
      if (t.block && preLevel_ == 0) breakRun();
      cell(t.start);
      if (t.inner != Inner::Plain && t.inner != Inner::Skipped) cell(t.start);
      if (t.block && preLevel_ == 0) breakRun();
      column(t);
      if (stopped()) break;
      switch (t.inner) {
        case Inner::Always:
          frames.push_back({t.begin, t.end1, false});
          break;
        case Inner::List:
          frames.push_back({t.begin, t.end1, true});
          // The window lays out a list inside a list twice over for each level.
          if (++lists > kMaxListNesting) shape_->tooCostly = true;
          break;
        case Inner::Plain:
          if (t.ending) frames.push_back({t.begin, t.end1, false});
          break;
        case Inner::Skipped:
          break;
        case Inner::Again: {
          if (preLevel_ + 1 > kMaxPreNesting) {
            shape_->tooCostly = true;
            break;
          }
          // A document of its own on top of this parse (one more level for the unclosed tag that the
          // line breaks' markup may close at its end).
          const size_t end = std::max(t.begin, t.end1);
          Measure inner(s_.substr(t.begin, end - t.begin), offset_ + t.begin, maxDepth_, maxWork_, maxLayout_, preLevel_ + 1);
          spend(end - t.begin);
          inner.run(base_ + frames.size() + 2, lists, shape_);
          break;
        }
      }
      reach(frames.size());
    }
  }

  std::wstring_view s_;
  size_t n_;
  size_t offset_;  // of s_ in the page
  size_t maxDepth_;
  uint64_t maxWork_, maxLayout_;
  int preLevel_;
  PageShape* shape_ = nullptr;
  size_t base_ = 0;
  int baseLists_ = 0;
  size_t cachePos_ = 0;
  uint64_t run_ = 0, runPairs_ = 0;  // the run of cells that the layout may not break, so far
  uint64_t chars_ = 0;               // characters of words since the last one counted
  uint64_t columns_ = 0, columnPairs_ = 0;  // the cells of the table row so far
  std::wstring tagName_;
  std::vector<Item> items_;
  std::vector<Tag> tags_;
  std::vector<Piece> pieces_;
};

}  // namespace

PageShape MeasurePage(std::wstring_view html, size_t maxDepth, uint64_t maxWork, uint64_t maxLayout) {
  PageShape shape;
  Measure(html, 0, maxDepth, maxWork, maxLayout, 0).run(0, 0, &shape);
  return shape;
}

namespace {
bool Refused(const PageShape& shape, std::string* why) {
  if (shape.tooDeep) {
    *why = "its tags nest more than " + std::to_string(kMaxPageDepth) + " deep";
    return true;
  }
  if (shape.tooCostly) {
    *why = "its tags are of a shape that the HTML window would take too long over";
    return true;
  }
  return false;
}
}  // namespace

PageFit FitPage(std::wstring_view html, size_t* cut, std::string* why) {
  // Room for the line after a first part, so that the part mostly passes as first cut.
  const PageShape shape = MeasurePage(html, kMaxPageDepth, kMaxPageWork, kMaxPageLayout - 1000);
  if (Refused(shape, why)) return PageFit::Refused;
  if (!shape.tooLong) return PageFit::Whole;
  // The part before the cut is a page of its own: its tags may now reach to its end (an unclosed
  // <pre> is parsed twice over), so the longest part that passes is looked for below the cut, each
  // try ending at a line, a word or a tag.
  const auto fits = [&](size_t at, bool* fit) {
    std::wstring text(html.substr(0, at));
    text += kFirstPartEnd;
    const PageShape part = MeasurePage(text);
    *fit = !part.tooLong;
    return !Refused(part, why);
  };
  bool fit = false;
  if (!fits(shape.cut, &fit)) return PageFit::Refused;
  size_t good = fit ? shape.cut : 0, bad = shape.cut;
  for (int tries = 0; !fit && tries < 24 && bad - good > 64; ++tries) {
    const size_t mid = good + (bad - good) / 2;
    size_t at = mid;
    for (const wchar_t* ends : {L"\n", L" \t\r", L"<"}) {
      const size_t found = html.substr(0, mid).find_last_of(ends);
      if (found != std::wstring_view::npos && found > good) {
        at = found;
        break;
      }
    }
    bool ok = false;
    if (!fits(at, &ok)) return PageFit::Refused;
    (ok ? good : bad) = at;
  }
  if (good == 0) {
    *why = "its first part would take the HTML window too long";
    return PageFit::Refused;
  }
  *cut = good;
  *why = "the HTML window would lay out more than " + std::to_string(kMaxPageLayout) + " of its words and tags";
  return PageFit::FirstPart;
}

bool PageFitsWindow(std::wstring_view html, std::string* why) {
  size_t cut = 0;
  return FitPage(html, &cut, why) == PageFit::Whole;
}

}  // namespace channel
