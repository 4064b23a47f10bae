// Icon pictures from the game's own tables: the item id of each class, the command and panel
// icon keys of the HUD, the technologies. Everything is drawn from masks, so the sheets come out
// the same on every run.
#include "IconArt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "TemplateModelGen.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "gui/GuiWidget.h"
#include "gui/HudTextKeys.h"
#include "scenario/TemplateLoader.h"

namespace mkdemo {
namespace {

// 3 x 5 glyphs, one row of three bits per entry, top row first.
struct Glyph5 {
  char c;
  uint8_t rows[5];
};
// Bit 2 is the left column: 'L' is {4, 4, 4, 4, 7}, four rows with the left dot and a full bottom
// row. There are no lower-case letters, so labels have to be upper case.
constexpr Glyph5 kFont[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},
    {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}},
    {'?', {7, 1, 2, 0, 2}}, {'!', {2, 2, 2, 0, 2}}, {'<', {1, 2, 4, 2, 1}}, {'>', {4, 2, 1, 2, 4}},
    {'+', {0, 2, 7, 2, 0}}, {'-', {0, 0, 7, 0, 0}}};

// Returns null for a character without a glyph; TextPixel leaves its cell dark but still gives it
// the usual width.
const uint8_t* GlyphRows(char c) {
  for (const Glyph5& g : kFont)
    if (g.c == c) return g.rows;
  return nullptr;
}

// Whether (x, y) is lit in `text` drawn from (ox, oy) with pixels of `scale`.
bool TextPixel(const std::string& text, int x, int y, int ox, int oy, int scale) {
  const int dx = x - ox, dy = y - oy;
  // Negative offsets must go before the divisions below, which round towards zero and would count
  // them as part of glyph 0.
  if (dx < 0 || dy < 0 || dy >= 5 * scale || scale <= 0) return false;
  // A glyph takes four dots across, the fourth being the gap: at scale 2, dx 11 falls in glyph 1,
  // column 1.
  const int glyph = dx / (4 * scale), col = (dx % (4 * scale)) / scale;
  if (glyph >= static_cast<int>(text.size()) || col >= 3) return false;
  const uint8_t* rows = GlyphRows(text[static_cast<size_t>(glyph)]);
  return rows && ((rows[dy / scale] >> (2 - col)) & 1);
}

// The gap after the last glyph is not counted: three characters at scale 2 are (12 - 1) * 2 = 22
// pixels wide.
int TextWidth(const std::string& text, int scale) { return text.empty() ? 0 : (4 * static_cast<int>(text.size()) - 1) * scale; }

// kSignColour is indexed by these values, so a change of their order must be made there too.
// kNothing marks a free entry; kBlank is an entry that is taken but draws nothing.
enum Kind { kNothing, kUnit, kBuilding, kCommand, kPanelIcon, kTechnology, kBlank };

enum Sign { kNoSign, kArrow, kCrosshair, kBolt, kPlus, kChevron, kCross, kRing, kFlag, kMinusRing, kPlusRing };

// What one icon table entry shows. The look counts only while hasLook is set, and the arrow only
// with kArrow.
struct Subject {
  Kind kind = kNothing;
  std::string label;
  bool hasLook = false;
  ClassLook look{};
  Sign sign = kNoSign;
  int arrow = 0;  // direction of an arrow, clockwise in eighths from up
};

struct KeyLook {
  const char* key;
  const char* label;
  Sign sign;
  int arrow;
};

// The commands' and panel icons' labels and signs by their text keys.
constexpr KeyLook kKeyLooks[] = {
    {"ua_move", "MOV", kArrow, 2},        {"ua_attack", "ATK", kCrosshair, 0}, {"ua_recharge", "CHG", kBolt, 0},
    {"ua_getin", "IN", kArrow, 4},        {"ua_capture", "CAP", kFlag, 0},     {"ua_repair", "REP", kPlus, 0},
    {"ua_upgrade", "UPG", kChevron, 0},   {"ua_rechargetarget", "CHT", kBolt, 0}, {"ua_transform", "TRF", kNoSign, 0},
    {"ua_takescrap", "SCR", kNoSign, 0},  {"ua_land", "LND", kArrow, 4},       {"ua_takeoff", "TKO", kArrow, 0},
    {"ua_submerge", "SUB", kArrow, 4},    {"ua_emerge", "EMG", kArrow, 0},     {"ua_aimtarget", "AIM", kCrosshair, 0},
    {"ua_goout", "OUT", kArrow, 0},       {"ua_stopwork", "STP", kCross, 0},   {"ua_startwork", "GO", kArrow, 2},
    {"ua_setmine", "MIN", kRing, 0},      {"ua_turnon", "ON", kNoSign, 0},     {"ua_turnoff", "OFF", kNoSign, 0},
    {"ua_demolish", "DEM", kCross, 0},    {"ua_contubes", "TUB", kNoSign, 0},  {"ua_prodinfo", "INF", kNoSign, 0},
    {"ua_unittab", "UNI", kNoSign, 0},    {"ua_buildingtab", "BLD", kNoSign, 0}, {"ua_techtab", "TEC", kNoSign, 0},
    {"ua_creatconvoy", "CNV", kNoSign, 0},
    {"ic2_question", "?", kNoSign, 0},    {"ic2_page1", "1", kNoSign, 0},      {"ic2_page2", "2", kNoSign, 0},
    {"ic2_page3", "3", kNoSign, 0},       {"ic2_exclamation", "!", kNoSign, 0}, {"ic2_skullmark", "", kCross, 0},
    {"ic2_createpath", "PTH", kPlus, 0},  {"ic2_cancelpath", "PTH", kCross, 0}, {"ic2_zoomout", "", kMinusRing, 0},
    {"ic2_zoomin", "", kPlusRing, 0},     {"ic2_islandzoom", "ISL", kRing, 0}, {"ic2_allislands", "ALL", kNoSign, 0},
    {"ic2_arrow_u", "", kArrow, 0},       {"ic2_arrow_ru", "", kArrow, 1},     {"ic2_arrow_r", "", kArrow, 2},
    {"ic2_arrow_rd", "", kArrow, 3},      {"ic2_arrow_d", "", kArrow, 4},      {"ic2_arrow_ld", "", kArrow, 5},
    {"ic2_arrow_l", "", kArrow, 6},       {"ic2_arrow_lu", "", kArrow, 7},     {"ic2_demolishno", "NO", kNoSign, 0},
    {"ic2_demolishyes", "YES", kNoSign, 0}, {"ic2_automovestart", "AMS", kNoSign, 0},
    {"ic2_automoveend", "AME", kNoSign, 0}, {"ic2_noautomove", "NAM", kNoSign, 0},
    {"ic2_cancelautomove", "CAM", kNoSign, 0}, {"ic2_takepath", "TAK", kNoSign, 0},
    {"ic2_addpathpointbefore", "AP<", kNoSign, 0}, {"ic2_addpathpointafter", "AP>", kNoSign, 0},
    {"ic2_removepathpoint", "DPT", kNoSign, 0}, {"ic2_removepath", "DPA", kNoSign, 0},
    {"ic2_movepathpoint", "MPT", kNoSign, 0}, {"ic2_loadpathpoint", "LD", kNoSign, 0},
    {"ic2_unloadpathpoint", "UL", kNoSign, 0}, {"ic2_flipreturn", "FLP", kNoSign, 0},
    {"ic2_assigntopath", "ASG", kNoSign, 0}, {"ic2_sendallout", "ALL", kArrow, 0}};

// The command-bar buttons' labels, by button number.
constexpr const char* kBarLabels[16] = {"HQ", "QI", "RES", "CNV", "?", "<", ">", "END",
                                        "ISL", "AUT", "ZM", "PTH", "WX", "", "OBJ", ""};

// A short upper-case label of a class or technology name: the capitals of a name in several
// words, the first three letters of a name in one; a label taken already gets its first two
// letters and its last, then its first letter and the next free pair.
std::string ShortLabel(const std::string& name, std::set<std::string>* taken) {
  // "HeavyTank" gives "HT". "Tank" has a single capital, so it tries "TAN", then "TAK", "TAN"
  // again and "TNK". Characters other than letters and digits are dropped.
  std::string caps, letters;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) continue;
    letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isupper(static_cast<unsigned char>(c)) && caps.size() < 3) caps += c;
  }
  std::vector<std::string> tries;
  tries.push_back(caps.size() >= 2 ? caps : letters.substr(0, 3));
  if (letters.size() >= 3) {
    tries.push_back(letters.substr(0, 2) + letters.back());
    for (size_t i = 1; i + 1 < letters.size(); ++i) tries.push_back(letters.substr(0, 1) + letters.substr(i, 2));
  }
  // The insert tests and claims a label in one step. When every try is taken, the first is
  // returned anyway, so two entries can then share a label.
  for (const std::string& t : tries)
    if (taken->insert(t).second) return t;
  return tries.front();
}

// The subjects by icon table index, built on the first call and constant from then on. The order
// of the steps below is their priority: the first to claim an entry keeps it.
const std::vector<Subject>& Subjects() {
  static const std::vector<Subject> subjects = [] {
    std::vector<Subject> s(kGuiIconTableSize);
    std::set<std::string> taken;
    auto put = [&](uint32_t item, Kind kind) -> Subject* {
      // An item id holds 0x200 in its upper half and the table index in its lower one: 0x2000043
      // is entry 67. Other ids, indices beyond the table and entries already claimed give null,
      // which each caller has to check.
      if ((item >> 16) != 0x200u) return nullptr;
      const uint32_t index = item & 0xffffu;
      if (index >= static_cast<uint32_t>(kGuiIconTableSize) || s[index].kind != kNothing) return nullptr;
      s[index].kind = kind;
      return &s[index];
    };
    // Units and buildings by their class's item id.
    for (int type = 1; type < 512; ++type) {
      const char* cls = GetClassNameByType(type);
      if (!cls) continue;
      const uint32_t item = GetTemplateItemId(type);
      // Claiming the default's entry would label it after whichever class happened to come first.
      if (item == GetTemplateItemId(0)) continue;  // the shared default
      const bool unit = std::strncmp(cls, "Unit", 4) == 0;
      Subject* sub = put(item, unit ? kUnit : kBuilding);
      // Several types may share an item id; the lowest type number names the entry. The label is
      // made after this check, so that a refused class uses none up.
      if (!sub) continue;
      // Skips the prefix "Unit", or the one leading character of other class names, so that the
      // label comes from the part that tells classes apart.
      sub->label = ShortLabel(cls + (unit ? 4 : 1), &taken);
      // A class without a look keeps hasLook false, and TableIconPixel then draws its label alone.
      sub->hasLook = FindClassLook(cls, &sub->look);
    }
    // Finds the look for the n-th text key of a HUD table and claims the entry for it. A key that
    // kKeyLooks does not list leaves the entry free for the steps below.
    auto keyed = [&](HudTextTable table, int n, uint32_t item, Kind kind) {
      const char* key = HudTextKey(table, n);
      if (!key) return;
      for (const KeyLook& k : kKeyLooks)
        if (std::strcmp(k.key, key) == 0) {
          if (Subject* sub = put(item, kind)) {
            sub->label = k.label;
            sub->sign = k.sign;
            sub->arrow = k.arrow;
          }
          return;
        }
    };
    // Command n sits at entry 0x40 + n and panel icon n at 0xA0 + n, so command 3 is entry 0x43.
    for (int n = 0; n < 64; ++n) keyed(kHudCommandTexts, n, 0x2000040u + static_cast<uint32_t>(n), kCommand);
    for (int n = 0; n < 40; ++n) keyed(kHudIconTexts, n, 0x20000A0u + static_cast<uint32_t>(n), kPanelIcon);
    // The panels' scroll arrows (left, right, up, down) and the empty command slot.
    for (int n = 0; n < 4; ++n)
      if (Subject* sub = put(0x2000000u + static_cast<uint32_t>(n), kPanelIcon)) {
        sub->sign = kArrow;
        // Directions count in eighths of a turn clockwise from up, so left, right, up and down are
        // 6, 2, 0 and 4.
        sub->arrow = (n == 0) ? 6 : (n == 1) ? 2 : (n == 2) ? 0 : 4;
      }
    // An entry claimed as kBlank counts as having a subject, so a sheet shows its plain fill there
    // and not a cell number.
    put(0x200003cu, kBlank);
    // The headquarters' three building-group tabs, each with its highlighted twin.
    for (uint32_t n = 0; n < 6; ++n)
      if (Subject* sub = put(0x2000064u + n, kCommand)) sub->label = "B" + std::to_string(1 + n / 2);
    // Technologies come last and take only entries that are still free.
    for (uint32_t item = 0x2000000u; item < 0x2000000u + kGuiIconTableSize; ++item)
      if (const char* name = GetTechnologyName(item))
        if (Subject* sub = put(item, kTechnology)) sub->label = ShortLabel(name, &taken);
    return s;
  }();
  return subjects;
}

float Cap(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Distance of (px, py) from the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // t is the place of the nearest point along the segment, held to 0..1 so that the ends are
  // round. For (13, 4) and the segment (0, 0)-(10, 0) it is cut from 1.3 to 1, and the distance is
  // 5. A segment of no length counts as its point a.
  const float t = len2 > 0 ? Cap(((px - ax) * dx + (py - ay) * dy) / len2, 0, 1) : 0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Both edges belong to the box, so parts that share an edge join without a gap.
bool InBox(float x, float y, float x0, float x1, float y0, float y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

// Whether model point (x along the facing, z up, both in shares of length and height) lies in the
// side view of the body; aircraft are seen from above (z across).
bool BodyInside(const ClassLook& l, float x, float z) {
  // x and z come in the units of length and height; u and v are the shares. Boxes are tested in
  // shares, while wheels and tracks use x and z so that they stay round whatever the proportions.
  const float L = static_cast<float>(l.length), H = static_cast<float>(l.height);
  const float u = x / L, v = z / H;
  // The barrel reaches past the front of the body, to 1.15 lengths. BodyExtent has to cover
  // whatever is drawn here, because SilhouetteAt rejects points outside its extents.
  const bool barrel = l.turret && InBox(u, v, 0.55f, 1.15f, 0.76f, 0.88f);
  switch (l.body) {
    case kLookTracked: {
      // The track is a strip with round ends: at a height of 100 its radius is 17, so it fills z 0
      // to 34 and overlaps the hull, which starts at 30.
      const float r = 0.17f * H;
      const bool track = SegmentDistance(x, z, r, r, L - r, r) < r;
      return track || InBox(u, v, 0.04f, 0.96f, 0.3f, 0.62f) || InBox(u, v, 0.28f, 0.62f, 0.62f, 1.0f) || barrel;
    }
    case kLookWheeled: {
      // The wheel centres lie one radius up, so the wheels stand on the ground.
      const float r = 0.25f * H;
      const bool wheel = std::hypot(x - 0.2f * L, z - r) < r || std::hypot(x - 0.8f * L, z - r) < r;
      return wheel || InBox(u, v, 0.0f, 1.0f, 0.35f, 0.7f) || InBox(u, v, 0.25f, 0.6f, 0.7f, 1.0f) || barrel;
    }
    case kLookHover:
      // The skirt widens upwards, from 0.08..0.92 of the length at the ground to the full length
      // at 0.35 of the height.
      return (v <= 0.35f && u >= 0.08f * (1 - v / 0.35f) && u <= 1 - 0.08f * (1 - v / 0.35f)) ||
             InBox(u, v, 0.1f, 0.9f, 0.35f, 0.7f) || InBox(u, v, 0.3f, 0.62f, 0.7f, 1.0f) || barrel;
    case kLookInfantry: {
      // A figure 0.4 H wide whatever the model's length: head, body, legs apart, a rifle.
      const float w = 0.4f * H, cx = 0.5f * L, hx = (x - cx) / w;
      // The legs spread downwards: their centre lines are 0.25 figure widths from the middle at v
      // 0.44 and about 0.4 at the ground. The rifle ends 0.44 H right of the middle, inside the
      // 0.5 H that BodyExtent allows.
      return std::hypot(hx * w, z - 0.88f * H) < 0.1f * H || InBox(hx, v, -0.35f, 0.35f, 0.42f, 0.76f) ||
             (v < 0.44f && std::fabs(std::fabs(hx) - 0.25f - (0.44f - v) * 0.35f) < 0.13f) ||
             InBox(hx, v, 0.1f, 1.1f, 0.62f, 0.68f);
    }
    case kLookAircraft: {
      // From above: z runs across, 0..H standing for the width.
      const float a = (z / H - 0.5f) * static_cast<float>(l.width) / L;  // across, in lengths
      // The fuselage narrows over the last 0.15 of the length: at u 0.925 it has half its width
      // left, at the nose none.
      const bool fuselage = std::fabs(a) < 0.07f * (u > 0.85f ? (1 - u) / 0.15f : 1.0f);
      const bool wing = u > 0.3f && u < 0.62f && std::fabs(a) < (u - 0.3f) * 1.6f;
      const bool tail = u < 0.16f && std::fabs(a) < 0.05f + u * 1.2f;
      return fuselage || wing || tail;
    }
    case kLookShip: {
      // The bow leans forward, from 0.85 of the length at the bottom to the full length at the
      // deck, 0.45 of the height.
      const float bow = v < 0.45f ? 0.85f + 0.15f * v / 0.45f : 1.0f;
      return (v <= 0.45f && u >= 0.04f && u <= bow) || InBox(u, v, 0.25f, 0.6f, 0.45f, 0.75f) ||
             InBox(u, v, 0.42f, 0.46f, 0.75f, 1.0f) || barrel;
    }
    case kLookSubmarine:
      return std::hypot((u - 0.5f) / 0.5f, (v - 0.3f) / 0.3f) < 1.0f || InBox(u, v, 0.42f, 0.56f, 0.55f, 1.0f);
    case kLookTower:
      return (v < 0.2f && std::fabs(u - 0.5f) < 0.5f - v) || InBox(u, v, 0.32f, 0.68f, 0.2f, 0.75f) ||
             InBox(u, v, 0.12f, 0.88f, 0.72f, 1.0f) || (l.turret && InBox(u, v, 0.8f, 1.3f, 0.8f, 0.9f));
    case kLookRocket:
      // The nose cone starts as high as the body, 0.15 either side of the axis at u 0.75, and ends
      // in a point at u 1; the fins are widest at the tail.
      return (InBox(u, v, 0.0f, 0.75f, 0.35f, 0.65f)) || (u >= 0.75f && u <= 1 && std::fabs(v - 0.5f) < 0.15f * (1 - u) / 0.25f + 0.0f) ||
             (u < 0.2f && std::fabs(v - 0.5f) < 0.5f - u * 1.5f);
    case kLookMine: {
      // H / L turns the vertical offset into lengths, which keeps the body of the mine round.
      const float r = std::hypot(u - 0.5f, (v - 0.5f) * H / L);
      // Six spikes, one per 60 degrees and 0.25 radians wide, stand out from radius 0.35 to 0.5.
      // Adding 7 pi makes the angle positive, since fmod keeps the sign of its first argument.
      return r < 0.35f || (r < 0.5f && std::fmod(std::atan2(v - 0.5f, u - 0.5f) + 7 * 3.14159265f, 3.14159265f / 3) < 0.25f);
    }
    case kLookBuilding:
      // The wall leaves out a doorway from 0.4 to 0.6 of the length. The roof starts 0.55 either
      // side of the middle, so its eaves stand out by 0.05 at each end.
      return (v <= 0.68f && !InBox(u, v, 0.4f, 0.6f, -1.0f, 0.32f) && u >= 0 && u <= 1) ||
             (v > 0.68f && std::fabs(u - 0.5f) < 0.55f * (1 - (v - 0.68f) / 0.32f));
    case kLookFixed: return InBox(u, v, 0, 1, 0, 1);
  }
  return false;
}

// The model's drawn extents in world units: length beyond 1 for barrels, the figure's width.
void BodyExtent(const ClassLook& l, float* x0, float* x1, float* z1) {
  const float L = static_cast<float>(l.length), H = static_cast<float>(l.height);
  *x0 = 0;
  *x1 = L * (l.turret ? (l.body == kLookTower ? 1.3f : 1.15f) : 1.0f);
  *z1 = H;
  if (l.body == kLookInfantry) {
    *x0 = 0.5f * L - 0.45f * H;
    *x1 = 0.5f * L + 0.5f * H;
  }
  // Makes room for the eaves of the roof in BodyInside.
  if (l.body == kLookBuilding) *x0 = -0.05f * L, *x1 = 1.05f * L;
}

// The silhouette of a class in the box: bottom-aligned and centred across, aircraft from above.
bool SilhouetteAt(const ClassLook& l, int bx, int by, int bw, int bh, int x, int y) {
  // Length, width and height must be above zero, as the scales below divide by them.
  const float L = static_cast<float>(l.length), W = static_cast<float>(l.width), H = static_cast<float>(l.height);
  if (l.body == kLookAircraft) {
    // The smaller ratio lets the whole model fit without distortion: in a box of 42 x 30, a length
    // of 200 and a width of 100 give min(0.21, 0.3) = 0.21 pixels per unit.
    const float s = std::min(bw / L, bh / W);
    const float offX = bx + (bw - L * s) * 0.5f, offY = by + (bh - W * s) * 0.5f;
    const float mx = (x + 0.5f - offX) / s, across = (y + 0.5f - offY) / s;
    if (mx < 0 || mx > L || across < 0 || across > W) return false;
    // BodyInside takes a height here, so the place across the width is rescaled to 0..H.
    return BodyInside(l, mx, across / W * H);
  }
  float x0, x1, z1;
  BodyExtent(l, &x0, &x1, &z1);
  const float s = std::min(bw / (x1 - x0), bh / z1);
  const float offX = bx + (bw - (x1 - x0) * s) * 0.5f;
  // The half pixel samples at the pixel's centre. Screen y grows downwards but model z upwards, so
  // mz is counted from the bottom edge of the box.
  const float mx = (x + 0.5f - offX) / s + x0, mz = (by + bh - (y + 0.5f)) / s;
  if (mx < x0 || mx > x1 || mz < 0 || mz > z1) return false;
  return BodyInside(l, mx, mz);
}

// Whether (u, v), both -1..1 with v down, lies in the sign.
bool SignAt(Sign sign, int arrow, float u, float v) {
  const float r = std::hypot(u, v);
  switch (sign) {
    case kNoSign: return false;
    case kArrow: {
      // With arrow 2 the angle is 90 degrees and (fx, fy) is (1, 0), which points right; up is (0,
      // -1), since v grows downwards.
      const float ang = static_cast<float>(arrow) * 3.14159265f / 4;
      const float fx = std::sin(ang), fy = -std::cos(ang);
      const float b = u * fx + v * fy, a = u * fy - v * fx;  // along, across
      // The shaft and the head overlap from 0.1 to 0.2 along the arrow, so no gap shows between
      // them. The head narrows from 0.64 either side to its tip at 0.9.
      return (std::fabs(a) < 0.17f && b > -0.85f && b < 0.2f) || (b >= 0.1f && b < 0.9f && std::fabs(a) < (0.9f - b) * 0.8f);
    }
    case kCrosshair:
      // The hairs begin 0.25 from the middle, which leaves the centre of the crosshair open.
      return (r > 0.5f && r < 0.68f) || (std::fabs(u) < 0.09f && std::fabs(v) < 0.95f && std::fabs(v) > 0.25f) ||
             (std::fabs(v) < 0.09f && std::fabs(u) < 0.95f && std::fabs(u) > 0.25f);
    case kBolt:
      return SegmentDistance(u, v, 0.35f, -0.9f, -0.3f, 0.05f) < 0.13f || SegmentDistance(u, v, -0.3f, 0.05f, 0.3f, -0.05f) < 0.13f ||
             SegmentDistance(u, v, 0.3f, -0.05f, -0.35f, 0.9f) < 0.13f;
    case kPlus: return (std::fabs(u) < 0.2f && std::fabs(v) < 0.8f) || (std::fabs(v) < 0.2f && std::fabs(u) < 0.8f);
    case kChevron:
      return SegmentDistance(u, v, -0.7f, 0.05f, 0, -0.6f) < 0.16f || SegmentDistance(u, v, 0, -0.6f, 0.7f, 0.05f) < 0.16f ||
             SegmentDistance(u, v, -0.7f, 0.65f, 0, 0.0f) < 0.16f || SegmentDistance(u, v, 0, 0.0f, 0.7f, 0.65f) < 0.16f;
    case kCross:
      return std::fabs(u) < 0.8f && std::fabs(v) < 0.8f && (std::fabs(u - v) < 0.24f || std::fabs(u + v) < 0.24f);
    case kRing: return r > 0.5f && r < 0.8f;
    case kFlag: return InBox(u, v, -0.6f, -0.42f, -0.9f, 0.9f) || InBox(u, v, -0.42f, 0.65f, -0.9f, -0.15f);
    case kMinusRing: return (r > 0.65f && r < 0.85f) || (std::fabs(v) < 0.13f && std::fabs(u) < 0.45f);
    case kPlusRing:
      return (r > 0.65f && r < 0.85f) || (std::fabs(v) < 0.13f && std::fabs(u) < 0.45f) || (std::fabs(u) < 0.13f && std::fabs(v) < 0.45f);
  }
  return false;
}

// Neighbouring entries get different tints, mixed into the body colour, so that classes of one
// body tell apart at a glance as well as by their labels.
constexpr uint32_t kTints[8] = {0xffe0a060, 0xff60c0e0, 0xffe070c0, 0xffa0e060,
                                0xffe0e060, 0xff8080ff, 0xffe06060, 0xff60e0b0};

uint32_t Mix(uint32_t a, uint32_t b) {
  // The mask drops each channel's lowest bit, so that the shift cannot carry it into the channel
  // below; two halves add up to at most 0xfe and cannot overflow either.
  return 0xFF000000u | (((a & 0xfefefeu) >> 1) + ((b & 0xfefefeu) >> 1));
}

// Moves each channel the given share of the way to 255: 100 at 35 percent becomes 100 + 54 = 154.
// percent must lie in 0..100, or a channel could spill into the next.
uint32_t Lighten(uint32_t c, int percent) {
  auto ch = [&](int s) {
    const uint32_t v = c >> s & 0xFFu;
    return (v + (255u - v) * static_cast<uint32_t>(percent) / 100u) << s;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

constexpr uint32_t kLabelColour = 0xffffffff;
constexpr uint32_t kEdgeColour = 0xff000000;
// Indexed by Kind: commands, panel icons and technologies have a colour. A 0 would read as
// background.
constexpr uint32_t kSignColour[7] = {0, 0, 0, 0xffffd040, 0xff90ffb0, 0xffff90ff, 0};

// A label alone, as large as fits (up to cap pixels a dot), in the middle of the cell.
bool BigLabelAt(const std::string& label, int size, int x, int y, int cap = 0) {
  const int len = static_cast<int>(label.size());
  const int most = cap > 0 ? cap : len > 1 ? size / 12 : (size - 8) / 5;
  // Leaves 4 pixels free on each side: for three characters in a cell of 48, the limits are 48 /
  // 12 = 4 and 40 / 11 = 3, so the scale is 3. The inner max keeps the divisor positive for an
  // empty label.
  const int scale = std::max(1, std::min(most, (size - 8) / std::max(1, 4 * len - 1)));
  const int w = TextWidth(label, scale), h = 5 * scale;
  return TextPixel(label, x, y, (size - w) / 2, (size - h) / 2, scale);
}

}  // namespace

std::string TableIconLabel(int index) {
  if (index < 0 || index >= kGuiIconTableSize) return {};
  return Subjects()[static_cast<size_t>(index)].label;
}

// True for a kBlank entry as well, although TableIconPixel returns 0 all over it.
bool TableIconHasSubject(int index) {
  return index >= 0 && index < kGuiIconTableSize && Subjects()[static_cast<size_t>(index)].kind != kNothing;
}

// The colour of one pixel of an entry's picture in a cell of size x size, or 0 where the caller's
// background should show.
uint32_t TableIconPixel(int index, int size, int x, int y) {
  if (!TableIconHasSubject(index)) return 0;
  const Subject& s = Subjects()[static_cast<size_t>(index)];
  if (s.kind == kBlank) return 0;
  const int scale = std::max(1, size / 16), margin = 3;
  // Below a label the box starts under the text: at size 48 the scale is 3, so it starts at 3 + 15
  // + 2 = 20 and is 25 pixels high and 42 wide.
  const int boxTop = s.label.empty() ? margin : margin + 5 * scale + 2;
  const int bx = margin, bw = size - 2 * margin, bh = size - margin - boxTop;
  if (s.hasLook && (s.kind == kUnit || s.kind == kBuilding)) {
    // Tested before the silhouette and its outline, so the label stays readable on top.
    if (TextPixel(s.label, x, y, margin, margin, scale)) return kLabelColour;
    auto in = [&](int px, int py) {
      return px >= bx && px < bx + bw && py >= boxTop && py < boxTop + bh && SilhouetteAt(s.look, bx, boxTop, bw, bh, px, py);
    };
    if (in(x, y)) return Mix(Lighten(s.look.colour, 35), kTints[index % 8]);
    // A pixel just outside the silhouette with a neighbour inside it becomes a dark rim, which
    // sets the shape off from the background.
    if (in(x - 1, y) || in(x + 1, y) || in(x, y - 1) || in(x, y + 1)) return kEdgeColour;
    return 0;
  }
  if (s.kind == kTechnology) {
    const float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
    // The sum of both distances is constant along a diamond, so the band tested below is a diamond
    // frame around the label.
    const float d = std::fabs(u) + std::fabs(v);
    if (BigLabelAt(s.label, size, x, y, std::max(1, size / 16))) return kLabelColour;
    return d > 0.82f && d < 0.95f ? kSignColour[kTechnology] : 0;
  }
  // Also reached by units and buildings without a look, since those never get a sign.
  if (s.sign == kNoSign) return BigLabelAt(s.label, size, x, y) ? kLabelColour : 0;
  if (TextPixel(s.label, x, y, margin, margin, scale)) return kLabelColour;
  // The sign in the square left below the label (the whole cell without one).
  const int side = std::min(bw, bh), sx = bx + (bw - side) / 2;
  const float u = (x + 0.5f - sx) / side * 2 - 1, v = (y + 0.5f - boxTop) / side * 2 - 1;
  // Pixels beside the square would otherwise be tested with values outside the -1..1 that SignAt
  // expects.
  if (u < -1 || u > 1 || v < -1 || v > 1) return 0;
  return SignAt(s.sign, s.arrow, u, v) ? kSignColour[s.kind] : 0;
}

// The range check comes first because n indexes the label table directly; a result of 0 again
// leaves the pixel to the caller.
uint32_t BarIconPixel(int n, int size, int x, int y) {
  if (n < 0 || n >= 16) return 0;
  return BigLabelAt(kBarLabels[n], size, x, y) ? kLabelColour : 0;
}

}  // namespace mkdemo
