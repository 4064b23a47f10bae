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

// Where the comments of a text end, as the parser finds them: after "<!--", the first "--" followed by
// a '>' (white space between them, and more dashes among that white space); an opening without one is
// no comment (the parser drops its four characters and reads on), and the parser has looked for its
// end up to the end of the text. Found for every opening in one pass over the text: a '>' that ends a
// comment does so for every opening before the last character before it that is neither a dash nor
// white space; only an opening followed by nothing but dashes and white space up to a '>' is followed
// by itself, over those.
class CommentEnds {
 public:
  explicit CommentEnds(std::wstring_view s) : s_(s) {
    int dashes = 0;
    for (size_t q = 0; q < s.size(); ++q) {
      const wchar_t c = s[q];
      if (White(c) && dashes >= 2) continue;
      if (c == L'>' && dashes >= 2) ends_.push_back(q);
      dashes = c == L'-' ? dashes + 1 : 0;
    }
  }

  static bool Opens(std::wstring_view s, size_t start) { return s.substr(start, 4) == L"<!--"; }

  // The '>' that ends the comment opened at start (its '<'), or kNone.
  size_t end(size_t start) const {
    int dashes = 0;
    size_t q = start + 4;
    for (; q < s_.size(); ++q) {
      const wchar_t c = s_[q];
      if (White(c) && dashes >= 2) continue;
      if (c == L'>' && dashes >= 2) return q;
      if (c != L'-' && !White(c)) break;
      dashes = c == L'-' ? dashes + 1 : 0;
    }
    const auto it = std::upper_bound(ends_.begin(), ends_.end(), q);
    return it == ends_.end() ? kNone : *it;
  }

 private:
  std::wstring_view s_;
  std::vector<size_t> ends_;
};

// After a tag's name at i: the rest of the tag up to its '>' (one inside a quoted value does not end
// it), or up to end; where the tag ends (after its '>').
size_t TagRest(std::wstring_view s, size_t i, size_t end) {
  enum { BeforeName, Name, BeforeEq, BeforeValue, Value } state = BeforeName;
  wchar_t quote = 0;
  while (i < end) {
    const wchar_t c = s[i++];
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
  return i;
}

// The name of the tag at pos, upper case, as the tag tree reads it; i ends after the character that
// ended it.
void TagName(std::wstring_view s, size_t pos, size_t end, std::wstring* name, size_t* i) {
  name->clear();
  size_t at = pos + 1;
  wchar_t c = 0;
  while (at < end && (c = s[at++]) != L' ' && c != L'\r' && c != L'\n' && c != L'\t' && c != L'>' && c != L'/')
    name->push_back(c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c);
  *i = at;
}

// The inside of a script or style from pos (its opening tag's '>'): where its closing tag begins, as
// the tag cache finds it ("</", then the letters of its name, white space among them); kNone without
// one. *scanned: how far it looked.
size_t CdataEnd(std::wstring_view s, size_t pos, const std::wstring& key, size_t* scanned) {
  const size_t n = s.size();
  while (pos < n) {
    while (pos + 1 < n && (s[pos] != L'<' || s[pos + 1] != L'/')) ++pos;
    if (s[pos] == L'<') ++pos;
    size_t matched = 0;
    while (pos < n && matched < key.size()) {
      const wchar_t c = s[pos];
      if (c == L'>' || c == L'<') break;
      if (wchar_t(std::towupper(wint_t(c))) == key[matched])
        ++matched;
      else if (!White(c))
        matched = 0;
      ++pos;
    }
    if (matched == key.size()) {
      *scanned = pos;
      return pos >= key.size() + 3 ? pos - key.size() - 3 : 0;
    }
    ++pos;
  }
  *scanned = pos;
  return kNone;
}

class Measure {
 public:
  Measure(std::wstring_view s, size_t offset, size_t maxDepth, uint64_t maxWork, uint64_t maxLayout, uint64_t maxComments, int preLevel)
      : s_(s), n_(s.size()), offset_(offset), maxDepth_(maxDepth), maxWork_(maxWork), maxLayout_(maxLayout), maxComments_(maxComments),
        preLevel_(preLevel), comments_(s) {}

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

  // A comment at start; false when the text there is none. start ends on its '>', or on the last
  // character of "<!--" when nothing ends it.
  bool skipComment(size_t& start, bool* closed) const {
    if (!CommentEnds::Opens(s_, start)) return false;
    const size_t end = comments_.end(start);
    *closed = end != kNone;
    start = *closed ? end : start + 3;
    return true;
  }

  // The parser looks for the end of each unclosed comment up to the end of the text, once in its tag
  // cache and once in its tag tree: counted as the cache goes along, as if the text ended where it
  // stands, so that the place where the scans would cross the bound is known.
  void scanUnclosed(size_t to) {
    const uint64_t per = 2 * unclosed_;
    if (per == 0 || to <= scannedTo_) {
      scannedTo_ = std::max(scannedTo_, to);
      return;
    }
    const uint64_t left = maxComments_ >= shape_->comments ? maxComments_ - shape_->comments : 0;
    if (per * (to - scannedTo_) > left) {
      shape_->comments = maxComments_ + 1;
      shape_->tooLong = true;
      shape_->cut = offset_ + scannedTo_ + size_t(left / per);
      return;
    }
    shape_->comments += per * (to - scannedTo_);
    scannedTo_ = to;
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
      scanUnclosed(pos);
      if (stopped()) break;
      const size_t from = pos;
      bool closed = false;
      if (skipComment(pos, &closed)) {
        if (closed)
          spend(pos - from + 1);
        else
          ++unclosed_;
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
      // A script or style: its inside up to its closing tag is no tags.
      const size_t before = pos;
      size_t scanned = 0;
      const size_t end = CdataEnd(s_, pos, read, &scanned);
      spend(std::max(end == kNone ? scanned : end, before) - before + 1);
      if (end != kNone) pos = end;
    }
    if (!stopped()) scanUnclosed(n_);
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
    size_t i = 0;
    TagName(s_, pos, end, &tagName_, &i);
    t.start = pos;
    t.inner = InnerOf(tagName_);
    t.cdata = Cdata(tagName_);
    t.block = Block(tagName_);
    t.row = RowPart(tagName_);
    if (s_[i - 1] != L'>') i = TagRest(s_, i, end);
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
      bool closed = false;
      if (skipComment(p, &closed)) {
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
          Measure inner(s_.substr(t.begin, end - t.begin), offset_ + t.begin, maxDepth_, maxWork_, maxLayout_, maxComments_, preLevel_ + 1);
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
  uint64_t maxWork_, maxLayout_, maxComments_;
  int preLevel_;
  PageShape* shape_ = nullptr;
  size_t base_ = 0;
  int baseLists_ = 0;
  size_t cachePos_ = 0;
  CommentEnds comments_;
  uint64_t unclosed_ = 0;  // comments without an end so far in the tag cache
  size_t scannedTo_ = 0;   // how far their scans are counted
  uint64_t run_ = 0, runPairs_ = 0;  // the run of cells that the layout may not break, so far
  uint64_t chars_ = 0;               // characters of words since the last one counted
  uint64_t columns_ = 0, columnPairs_ = 0;  // the cells of the table row so far
  std::wstring tagName_;
  std::vector<Item> items_;
  std::vector<Tag> tags_;
  std::vector<Piece> pieces_;
};

}  // namespace

PageShape MeasurePage(std::wstring_view html, size_t maxDepth, uint64_t maxWork, uint64_t maxLayout, uint64_t maxComments) {
  PageShape shape;
  Measure(html, 0, maxDepth, maxWork, maxLayout, maxComments, 0).run(0, 0, &shape);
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

namespace {

// Where a first part may end: anywhere in text outside tags, comments and the insides of scripts,
// styles and titles, or at the '<' of a tag; best at a line break, then at white space.
struct Places {
  std::vector<size_t> lines, spaces, tags;
  std::vector<std::pair<size_t, size_t>> texts;  // runs of text, from, to

  bool inText(size_t at) const {
    const auto it = std::upper_bound(texts.begin(), texts.end(), at, [](size_t p, const std::pair<size_t, size_t>& r) { return p < r.first; });
    return it != texts.begin() && at < std::prev(it)->second;
  }
};

// Reads the text before limit as the parser does at its top level: the places where it may be cut,
// and the tags still open at limit whose handlers hold what follows (the innermost last). Stops where
// a tag or a comment reaches past limit.
void Walk(std::wstring_view s, const CommentEnds& comments, size_t limit, Places* places, std::vector<std::wstring>* open) {
  const size_t n = s.size();
  limit = std::min(limit, n);
  std::wstring name;
  // The closing tag of a script, a style or a title: looked for from `from`, found at `end`.
  struct Skip {
    size_t from = kNone, end = kNone, scanned = 0;
  };
  std::unordered_map<std::wstring, Skip> skips;
  size_t pos = 0;
  while (pos < limit) {
    const wchar_t c = s[pos];
    if (c != L'<') {
      if (places) {
        if (c == L'\n')
          places->lines.push_back(pos);
        else if (White(c))
          places->spaces.push_back(pos);
        if (!places->texts.empty() && places->texts.back().second == pos)
          ++places->texts.back().second;
        else
          places->texts.push_back({pos, pos + 1});
      }
      ++pos;
      continue;
    }
    if (places) places->tags.push_back(pos);
    if (CommentEnds::Opens(s, pos)) {
      const size_t end = comments.end(pos);
      pos = end == kNone ? pos + 4 : end + 1;
      continue;
    }
    size_t i = 0;
    if (pos + 1 < n && s[pos + 1] == L'/') {
      TagName(s, pos + 1, n, &name, &i);
      const size_t end = s.find(L'>', pos);
      if (end == std::wstring_view::npos || end >= limit) return;
      pos = end + 1;
      if (!open) continue;
      const auto it = std::find(open->rbegin(), open->rend(), name);
      if (it != open->rend()) open->erase(std::prev(it.base()), open->end());
      continue;
    }
    TagName(s, pos, n, &name, &i);
    if (s[i - 1] != L'>') i = TagRest(s, i, n);
    if (i > limit || s[i - 1] != L'>') return;
    pos = i;
    const Inner inner = InnerOf(name);
    if (inner == Inner::Skipped) {
      // Its inside up to its closing tag is the tag's, and so is the closing tag. Where the last
      // look for one found it, or found none, holds for every tag of the name up to there.
      Skip& skip = skips[name];
      if (skip.from == kNone || pos - 1 < skip.from || (skip.end != kNone && skip.end < pos - 1)) {
        skip.from = pos - 1;
        skip.end = CdataEnd(s, pos - 1, name, &skip.scanned);
      }
      if (skip.end == kNone) continue;
      const size_t end = s.find(L'>', std::min(skip.scanned, n));
      if (end == std::wstring_view::npos || end >= limit) return;
      pos = end + 1;
    } else if (open && inner != Inner::Plain && open->size() <= kMaxPageDepth) {
      open->push_back(name);
    }
  }
}

std::wstring FirstPartOf(std::wstring_view html, size_t cut) {
  const std::wstring_view part = html.substr(0, cut);
  std::vector<std::wstring> open;
  Walk(part, CommentEnds(part), part.size(), nullptr, &open);
  std::wstring text(part);
  for (auto it = open.rbegin(); it != open.rend(); ++it) text += L"</" + *it + L">";
  return text + kFirstPartEnd;
}

}  // namespace

std::wstring FirstPart(std::wstring_view html, size_t cut) { return FirstPartOf(html, cut); }

PageFit FitPage(std::wstring_view html, size_t* cut, std::string* why) {
  // Room for the line after a first part (and the looks for the ends of the comments before it
  // through the line), so that the part mostly passes as first cut.
  constexpr uint64_t kCommentsWithRoom = kMaxPageWork - kMaxPageWork / 16;
  const PageShape shape = MeasurePage(html, kMaxPageDepth, kMaxPageWork, kMaxPageLayout - 1000, kCommentsWithRoom);
  if (Refused(shape, why)) return PageFit::Refused;
  if (!shape.tooLong) return PageFit::Whole;
  // The part before the cut is a page of its own: its tags may now reach to its end (an unclosed
  // <pre> is parsed twice over), so the longest part that passes is looked for below the cut, each
  // try ending at a line, a word or a tag.
  Places places;
  Walk(html, CommentEnds(html), shape.cut + 1, &places, nullptr);
  const std::vector<size_t>* const kinds[] = {&places.lines, &places.spaces, &places.tags};
  const auto fits = [&](size_t at, bool* fit) {
    const PageShape part = MeasurePage(FirstPartOf(html, at));
    *fit = !part.tooLong;
    return !Refused(part, why);
  };
  size_t first = places.inText(shape.cut) ? shape.cut : 0;
  for (const std::vector<size_t>* of : kinds) {
    const auto it = std::upper_bound(of->begin(), of->end(), shape.cut);
    if (it != of->begin()) first = std::max(first, *(it - 1));
  }
  bool fit = false;
  if (first > 0 && !fits(first, &fit)) return PageFit::Refused;
  size_t good = fit ? first : 0, bad = first;
  for (int tries = 0; !fit && tries < 24 && bad - good > 64; ++tries) {
    const size_t mid = good + (bad - good) / 2;
    // The last line's end below mid, else the last white space, else the last tag; else mid in a
    // word; else the first place above it.
    size_t at = kNone, above = kNone;
    for (const std::vector<size_t>* of : kinds) {
      const auto it = std::lower_bound(of->begin(), of->end(), mid);
      if (it != of->end() && *it < bad) above = std::min(above, *it);
      if (at == kNone && it != of->begin() && *(it - 1) > good) at = *(it - 1);
    }
    if (at == kNone) at = places.inText(mid) ? mid : above;
    if (at == kNone) break;
    bool ok = false;
    if (!fits(at, &ok)) return PageFit::Refused;
    (ok ? good : bad) = at;
  }
  if (good == 0) {
    *why = "its first part would take the HTML window too long";
    return PageFit::Refused;
  }
  *cut = good;
  if (shape.comments > kCommentsWithRoom)
    *why = "the HTML window's parser would look too long for the ends of its unclosed comments";
  else
    *why = "the HTML window would lay out more than " + std::to_string(kMaxPageLayout) + " of its words and tags";
  return PageFit::FirstPart;
}

bool PageFitsWindow(std::wstring_view html, std::string* why) {
  size_t cut = 0;
  return FitPage(html, &cut, why) == PageFit::Whole;
}

}  // namespace channel
