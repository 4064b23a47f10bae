/*
 * Writes the demo's full-screen scenes, menu pictures and cursors, and derives a second skin from
 * the first. GenerateLayouts makes the directories, then Scene writes the textures, meshes and
 * node tree of one scene at a time, with AnimatedNode filling matrices from Turning, CameraPath
 * and GrowingBar. Pixel functions such as Logo and Panel are handed to Picture, and a ModelWriter
 * carries the target directory, the file count and a failure flag between these steps.
 * GenerateSecondSkin works on skin files that are already on the disk, so it has to run after
 * them.
 */
#include "LayoutGen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "CurFile.h"
#include "CursorShapes.h"
#include "ModelParts.h"
#include "TgaWriter.h"
#include "platform/fs/Fs.h"
#include "services/TgaImage.h"

namespace {

using namespace mkdemo;

// The result is also kept in w: a success raises w.files and a failure sets w.failed, which stays
// set. Callers may therefore ignore the return value and test w.failed once at the end.
bool Picture(ModelWriter& w, const char* name, int width, int height, uint32_t (*pixel)(int, int, int, int)) {
  const bool ok = WriteTga(w.dir + "\\" + name + ".tga", width, height, 32,
                           [&](int x, int y) { return pixel(x, y, width, height); });
  if (ok) ++w.files;
  else w.failed = true;
  return ok;
}

// A node whose matrix is given per frame.
int AnimatedNode(ConstAnim* a, const char* name, int type, int parent, Matrix4 (*at)(int f, int frames)) {
  const int node = a->add_node(name, type, nullptr);
  for (int f = 0; f < a->frame_count(); ++f) {
    const Matrix4 m = at(f, a->frame_count());
    a->set_node_matrix(node, f, &m);
  }
  // A negative parent leaves the node unattached, and the caller then has to make it the root
  // itself.
  if (parent >= 0) a->add_child(parent, node);
  return node;
}

// The scene's turning part: one turn over the frames after the intro of 50.
Matrix4 Turning(int f, int frames) {
  // With 100 frames the loop is 50 long: frames 0 to 49 make one turn and frames 50 to 99 repeat
  // it. The last frame stops one step short of the full turn, so the jump back to the loop's start
  // shows no doubled frame.
  const int loop = frames > 60 ? frames - 50 : frames;
  const int t = frames > 60 && f >= 50 ? f - 50 : f;
  Matrix4 m;
  m.RotationZ(2.0f * kPi * float(t) / float(loop));
  m.m[14] = 2.0f;
  return m;
}
// The camera comes down over the intro, then sways slowly.
Matrix4 CameraPath(int f, int frames) {
  // The height falls from 24 at frame 0 to 10 at frame 50. The sway swings 0.3 radians to either
  // side of -0.8 on a circle of radius 22, and its period equals the loop's length, so the end of
  // the loop meets its start.
  const float intro = f < 50 ? float(50 - f) / 50.0f : 0.0f;
  const float sway = 0.3f * std::sin(2.0f * kPi * float(f) / float(frames > 60 ? frames - 50 : frames));
  Matrix4 m;
  m.Translation(22.0f * std::cos(sway - 0.8f), 22.0f * std::sin(sway - 0.8f), 10.0f + 14.0f * intro);
  return m;
}
// The loading bar grows from nothing to its full length over the frames.
Matrix4 GrowingBar(int f, int frames) {
  Matrix4 m;
  // Dividing by frames - 1 lets the last frame reach full length: with 50 frames, frame 49 gives
  // 1. A single frame would divide by zero and gets the full bar instead. The floor of 0.01 keeps
  // the matrix from collapsing to zero width.
  const float s = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
  m.Scaling(s < 0.01f ? 0.01f : s, 1.0f, 1.0f);
  // The bar's box starts at x = 0 and is 20 long, so it grows rightwards from -10 and ends at 10,
  // centred.
  m.m[12] = -10.0f;
  m.m[13] = -8.0f;
  m.m[14] = 1.0f;
  return m;
}

// Node names in the animation repeat the names the meshes and empties were saved under, so a
// rename has to be made in both places. The two loading scenes share a directory: the second one
// writes the common files again with the same content and adds the bar.
bool Scene(const char* dir, const char* file, int frames, bool bar) {
  ModelWriter w;
  w.dir = dir;
  pfs::MakeDir(dir);
  SaveTexture(w, "scene_isle.tga", 24, [](int x, int y) {
    return ((x / 4 + y / 4) % 2) ? 0xFF4C8A3Cu : 0xFF5E9A48u;
  });
  SaveTexture(w, "scene_car.tga", 24, [](int x, int y) { return (x / 8 + y / 8) % 2 ? 0xFFB0A070u : 0xFF807048u; });
  DynamicMesh m;
  m.set_material(Material(0xFFB0D0A0u, 0xFF304030u, "scene_isle.tga"));
  Box(m, {-14, -14, -2}, {14, 14, 0}, 4);
  Box(m, {-5, -6, 0}, {4, 3, 4});
  SaveMesh(w, m, "isle");
  m.set_material(Material(0xFFE0D0A0u, 0xFF403828u, "scene_car.tga"));
  Box(m, {-4, -2.5f, 0}, {4, 2.5f, 2});
  Box(m, {-1.5f, -1.5f, 2}, {2, 1.5f, 3.2f});
  Box(m, {2, -0.3f, 2.4f}, {6.5f, 0.3f, 2.9f});
  SaveMesh(w, m, "vehicle");
  for (const char* empty : {"scene", "camera", "camera_target", "light"}) SaveEmpty(w, empty);
  if (bar) {
    m.set_material(Material(0xFF40E040u, 0xFF208020u, "scene_car.tga"));
    Box(m, {0, -1, 0}, {20, 1, 1});
    SaveMesh(w, m, "bar");
  }
  ConstAnim* a = ConstAnim::create(frames);
  Matrix4 id;
  id.SetIdentity();
  const int root = Node(a, "scene", ANIM_NODE_EMPTY, id, -1);
  a->set_root(root);
  AnimatedNode(a, "camera", ANIM_NODE_EMPTY, root, CameraPath);
  Node(a, "camera_target", ANIM_NODE_EMPTY, At(0, 0, 2), root);
  Node(a, "light", ANIM_NODE_EMPTY, At(20, -10, 30), root);
  Node(a, "isle", ANIM_NODE_MESH, id, root);
  const int v = AnimatedNode(a, "vehicle", ANIM_NODE_MESH, root, Turning);
  (void)v;
  if (bar) AnimatedNode(a, "bar", ANIM_NODE_MESH, root, GrowingBar);
  SaveAnim(w, a, file);
  return !w.failed;
}

// The logo: a frame around a flat-coloured middle with a few dark letters' strokes.
uint32_t Logo(int x, int y, int w, int h) {
  if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) return 0xFF202020u;
  // For 256 x 64 this keeps columns 86 to 169 of rows 29 to 35 free of strokes, a patch of pure
  // logo colour. It must be tested before the strokes, which are 6 pixels wide and 18 apart.
  if (y > h / 2 - 4 && y < h / 2 + 4 && x > w / 3 && x < 2 * w / 3) return kDemoLogoColour;
  return (x / 6) % 3 == 0 && y > h / 4 && y < 3 * h / 4 ? 0xFF402010u : kDemoLogoColour;
}
uint32_t LogoGerman(int x, int y, int w, int h) {
  const uint32_t c = Logo(x, y, w, h);
  // The red bar replaces the frame's top rows too, which tells the German logo from the English
  // one.
  return y < 8 && x > 8 && x < w - 8 ? 0xFFC02020u : c;
}
uint32_t Legal(int x, int y, int w, int h) {
  (void)h;
  if (x > 4 && x < w - 4 && (x / 3) % 4 == 0 && y > 4 && y < 12) return 0xFFE0E0E0u;
  return kDemoLegalColour;
}
// The menu's panels in data\game: a dark frame with a lit edge, and a button face.
uint32_t Panel(int x, int y, int w, int h) {
  if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return 0xFF60A060u;
  return 0xC0102010u;
}
uint32_t Button(int x, int y, int w, int h) {
  if (x < 1 || y < 1 || x >= w - 1 || y >= h - 1) return 0xFF80C080u;
  return 0xE0204020u;
}

// The second texture set: brighter arrows and rings.
uint32_t BrightArrow(int x, int y) {
  // The arrow is a right triangle with its tip at (0, 0), the hotspot: row 8 covers columns 0 to
  // 6, row 23 columns 0 to 17. A pixel with an outside neighbour on one of its four sides becomes
  // the black rim.
  auto inside = [](int px, int py) { return py >= 0 && py < 24 && px >= 0 && px * 4 <= py * 3; };
  if (!inside(x, y)) return 0;
  const bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
  return rim ? 0xff000000u : 0xff40ffffu;
}

bool CursorSets() {
  const std::string bright = "data\\layout\\cursors\\white";
  if (!pfs::MakeDir(bright.c_str())) return false;
  // The position in this table is the slot passed to CursorShapePixel, so the order must not
  // change on its own. Slot 0 is the arrow.
  static const char* const kKinds[19] = {"default", "selection", "drag_selection", "movement", "attack",
                                         "recharge", "take_scrap", "complete_service", "get_in", "repair",
                                         "upgrade", "transform", "land", "take_off", "submerge",
                                         "emerge", "aim_target", "disable", "help"};
  std::string res = "# The white cursor set: one frame per kind.\ncursors\n{\n";
  for (int slot = 0; slot < 19; ++slot) {
    const std::string path = bright + "\\" + kKinds[slot] + "00.tga";
    if (!WriteTga(path, 32, 32, 32, [&](int x, int y) {
          return slot == 0 ? BrightArrow(x, y) : CursorShapePixel(slot, x, y, 0xff40ffffu);
        }))
      return false;
    // The arrow's hotspot is its top left corner, the other kinds' is the centre. The entry names
    // the picture without the "00" and the extension.
    res += std::string("  ") + kKinds[slot] + (slot == 0 ? " 0.0 0.0 \"" : " 0.5 0.5 \"") + kKinds[slot] + "\" 100;\n";
  }
  res += "}\n";
  if (!pfs::WriteFileAtomic((bright + "\\res").c_str(), res.data(), res.size())) return false;
  // Hardware cursors of both sets, every kind in colour and in black and white (a kind a set
  // lacks shows no cursor at all while it is chosen): the arrow for "default", each other kind's
  // own figure around the hotspot, in the kind's own colour where the file has colours.
  static const uint32_t kHues[6] = {0xff3080ffu, 0xff30ff60u, 0xffffd020u, 0xffff6030u, 0xffa050ffu, 0xff20e0e0u};
  for (const char* set : {"data\\layout\\cursors\\default", "data\\layout\\cursors\\white"}) {
    for (const char* sub : {"\\color", "\\bw"}) {
      const std::string dir = std::string(set) + sub;
      if (!pfs::MakeDir(dir.c_str())) return false;
      // The first character of sub is the backslash, so the second one tells "color" from "bw".
      const bool colour = sub[1] == 'c';
      for (int slot = 0; slot < 19; ++slot) {
        const bool arrow = slot == 0;
        // The default set's colour arrow is the cursor generator's own.
        if (arrow && colour && std::string(set).find("default") != std::string::npos) continue;
        const uint32_t hue = colour ? kHues[slot % 6] : 0xffffffffu;
        const std::vector<uint8_t> cur =
            CurFileBytes(32, 32, arrow ? 0 : 16, arrow ? 0 : 16, colour ? 32 : 1, [&](int x, int y) {
              return arrow ? BrightArrow(x, y) : CursorShapePixel(slot, x, y, hue);
            });
        if (!pfs::WriteFileAtomic((dir + "\\" + kKinds[slot] + ".cur").c_str(), cur.data(), cur.size()))
          return false;
      }
    }
  }
  return true;
}

}  // namespace

// Stops at the first file that fails and leaves the copies made so far. An empty source directory
// gives 0, not a failure.
int GenerateSecondSkin() {
  const std::string from = "data\\layout\\skins\\keswin", to = "data\\layout\\skins\\keswin_dusk";
  if (!pfs::MakeDir(to.c_str())) return -1;
  int files = 0;
  for (const std::string& name : pfs::Enumerate((from + "\\*").c_str(), false)) {
    const std::string src = from + "\\" + name, dst = to + "\\" + name;
    const size_t dot = name.rfind('.');
    TgaImage img;
    // The test for a missing dot has to come first, as the extension is read from that position.
    // Pictures of another depth, or that do not load, are copied byte by byte below.
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".tga") == 0 && img.Load(src.c_str()) == 0 &&
        (img.Header().bitsPerPixel == 24 || img.Header().bitsPerPixel == 32)) {
      // Dusk: red and green lowered, blue kept, so a picture tells the two skins apart.
      const size_t step = img.Header().bitsPerPixel / 8;
      uint8_t* p = img.Pixels();
      for (size_t i = 0; i + step <= img.PixelBytes(); i += step) {
        // Pixels lie as blue, green, red and perhaps alpha, so offsets 1 and 2 are green and red:
        // 200 and 200 become 150 and 100. Alpha stays as it is.
        p[i + 1] = static_cast<uint8_t>(p[i + 1] * 3 / 4);
        p[i + 2] = static_cast<uint8_t>(p[i + 2] / 2);
      }
      if (img.Save(dst.c_str()) != 0) return -1;
    } else {
      std::vector<uint8_t> bytes;
      if (!pfs::ReadFile(src.c_str(), &bytes) || !pfs::WriteFileAtomic(dst.c_str(), bytes.data(), bytes.size()))
        return -1;
    }
    ++files;
  }
  return files;
}

int GenerateLayouts() {
  for (const char* d : {"data\\layout", "data\\layout\\mainmenu", "data\\layout\\statistics", "data\\layout\\loading",
                        "data\\layout\\connecting", "data\\game"})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create %s\n", d);
      return -1;
    }
  int files = 0;
  // Scenes longer than 60 frames get a 50-frame intro before their loop; the 50-frame ones are
  // played through as a whole.
  struct Sc {
    const char* dir;
    const char* file;
    int frames;
    bool bar;
  } scenes[] = {{"data\\layout\\mainmenu", "menu.ani", 100, false},
                {"data\\layout\\statistics", "stats.ani", 150, false},
                {"data\\layout\\loading", "loading_b.ani", 50, false},
                {"data\\layout\\loading", "loading_f.ani", 50, true},
                {"data\\layout\\connecting", "connect.ani", 50, false}};
  for (const Sc& s : scenes) {
    if (!Scene(s.dir, s.file, s.frames, s.bar)) return -1;
    files += 8;
  }
  ModelWriter w;
  w.dir = "data\\layout\\mainmenu";
  Picture(w, "hw_logo_eng", 256, 64, Logo);
  Picture(w, "hw_logo_ger", 256, 64, LogoGerman);
  Picture(w, "legalstrip", 256, 16, Legal);
  w.dir = "data\\game";
  Picture(w, "menu_panel", 64, 64, Panel);
  Picture(w, "menu_button", 64, 16, Button);
  // The cursors are written only when the pictures succeeded, since a set w.failed ends the test
  // early.
  if (w.failed || !CursorSets()) return -1;
  return files + w.files + 20 + 8;
}
