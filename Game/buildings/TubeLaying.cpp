// Laying a stretch of tube: long and oblique stretches are decomposed into straight or diagonal
// links of at most 8 tiles, cut at building areas and joined to other tubes where they cross or
// overlap. Only the graph changes; the tube centres follow with CreateRealTubes.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "buildings/TubesNet.h"
#include "services/CLogManager.h"

namespace {

// Measured as a coordinate difference per axis, so a full link of 8 carries 9 points.
constexpr int kMaxRun = 8;
// Each call shortens its stretch or hands it on with one more area set aside; a deeper nesting
// only comes from areas and tubes the rules cannot resolve.
constexpr int kMaxDepth = 256;

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The split of the other tube, on the link or on the half after it that a split before made.
TubeNode* SplitEither(TubesNet* net, TubeGroup* g, TubeLink* k, int x, int y) {
  if (TubeNode* n = net->SplitLink(g, k, x, y)) return n;
  if (k->next) return net->SplitLink(g, k->next, x, y);
  return nullptr;
}

}  // namespace

// Applies its rules in a fixed order: length, direction, building areas, then other tubes. A rule
// that cuts the stretch lays one part through a nested call and either loops with the rest or lays
// that too. Only a stretch that passes all of them reaches the bottom and becomes a link. A and B
// are the areas that the start and the end belong to, or null, and the area test skips them.
void TubesNet::LaySegment(int x0, int y0, int x1, int y1, BuildingArea* A, BuildingArea* B) {
  if (lay_depth_ >= kMaxDepth) {
    LogGeneral("tube nesting too deep, stretch dropped\n");
    return;
  }
  // lay_depth_ is shared by all nested calls. The destructor lowers it on every way out, including
  // the many early returns.
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } depth(lay_depth_);

  for (;;) {
    TubeGroup* g = FirstMainGroup();
    const int dx = x1 - x0, dy = y1 - y0;
    LogGeneral("BCP:x0=%u y0=%u x1=%u y1=%u B0=%c B1=%c dxa=%d dya=%d \n", static_cast<unsigned>(x0),
               static_cast<unsigned>(y0), static_cast<unsigned>(x1), static_cast<unsigned>(y1), A ? '1' : '0',
               B ? '1' : '0', dx, dy);
    if (dx == 0 && dy == 0) {
      LogGeneral("zero tube\n");
      return;
    }
    const int adx = std::abs(dx), ady = std::abs(dy);
    // A straight stretch of 20 tiles is halved to 10 and 10, and each of those to 5 and 5, which
    // gives four links.
    if (adx > kMaxRun || ady > kMaxRun) {
      LogGeneral("spliting too long tube \n");
      // Tiles are never negative; the halving in 64 bits keeps a stray value from wrapping.
      const int mx = static_cast<int>((int64_t{x0} + x1) / 2), my = static_cast<int>((int64_t{y0} + y1) / 2);
      LaySegment(x0, y0, mx, my, A, nullptr);
      // The cut point is no longer the end that touched area A, so the rest drops A but keeps B.
      x0 = mx, y0 = my, A = nullptr;
      continue;
    }
    // Lays the diagonal part first. From (0,0) to (7,3) the nested call gets (0,0)-(3,3), and the
    // loop goes on with the straight (3,3)-(7,3).
    if (dx != 0 && dy != 0 && adx != ady) {
      LogGeneral("REPAIR:adxa=%d , adya=%d\n", adx, ady);
      if (adx > ady) {
        const int mx = x0 + Sign(dx) * ady;
        LaySegment(x0, y0, mx, y1, A, nullptr);
        x0 = mx, y0 = y1;
      } else {
        const int my = y0 + Sign(dy) * adx;
        LaySegment(x0, y0, x1, my, A, nullptr);
        x0 = x1, y0 = my;
      }
      A = nullptr;
      continue;
    }

    // Building areas.
    for (BuildingArea* r = areas; r; r = r->next) {
      LogGeneral("testing area L=%u R=%u U=%u D=%u \n", static_cast<unsigned>(r->left), static_cast<unsigned>(r->right),
                 static_cast<unsigned>(r->top), static_cast<unsigned>(r->bottom));
      const bool setAside = std::find(lay_skip_.begin(), lay_skip_.end(), r->building) != lay_skip_.end();
      if ((A && r->building == A->building) || (B && r->building == B->building) || setAside) {
        LogGeneral("allready tested\n");
        continue;
      }
      LogGeneral("vars dx0=%d dy0=%d dxp=%d dyp=%d \n", r->left - x0, r->top - y0, r->right - x0, r->bottom - y0);
      float t, u;
      if (!TubeClipToArea(x0, y0, dx, dy, *r, &t, &u)) continue;
      LogGeneral("cross is still possible vma=%f vmb=%f vna=%f vnb=%f \n", double(t), double(u), double(t), double(u));
      // Both cuts lie beyond the ends, so no part of the stretch is outside the area and nothing
      // is laid.
      if (t < 0.0f && u > 1.0f) return;
      LogGeneral("spliting tube...\n");
      // A fragment that is the whole stretch again (it only touches the area at an end) sets the
      // area aside for its call: two areas touching there would hand it back and forth forever.
      auto lay = [&](int ax, int ay, int bx, int by, BuildingArea* fa, BuildingArea* fb) {
        const bool same = ax == x0 && ay == y0 && bx == x1 && by == y1;
        // Pushed and popped around the one nested call, so the area is tested again for later
        // stretches.
        if (same) lay_skip_.push_back(r->building);
        LaySegment(ax, ay, bx, by, fa, fb);
        if (same) lay_skip_.pop_back();
      };
      // t and u are fractions of the stretch. With dx = 8, t = 0.25 and u = 0.75 the first
      // fragment ends 2 tiles in and the last starts 6 tiles in, with no link between. Each
      // fragment carries r at its cut end, so the nested call does not cut it at the same area
      // again.
      if (t >= 0.0f) {
        const int px = x0 + TubeRound(t * float(dx)), py = y0 + TubeRound(t * float(dy));
        LogGeneral("first fragment xt=%d yt=%d \n", px, py);
        lay(x0, y0, px, py, A, r);
        ConnectToBuilding(px, py, r);
      }
      // The stretch ends inside the area, so there is no last fragment.
      if (u > 1.0f) return;
      const int qx = x0 + TubeRound(u * float(dx)), qy = y0 + TubeRound(u * float(dy));
      LogGeneral("last fragment xt=%d yt=%d \n", qx, qy);
      lay(qx, qy, x1, y1, r, B);
      ConnectToBuilding(qx, qy, r);
      return;
    }

    // Crossings and overlaps with the tubes of the group.
    LogGeneral("tube survived areas...\n");
    bool hit = false;
    int hx = 0, hy = 0, fx = 0, fy = 0;
    for (TubeLink* k = g->links; k; k = k->next) {
      LogGeneral("living\n");
      LogGeneral("tmp_con:%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(k)));
      LogGeneral("tmp_con->next:%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(k->next)));
      LogGeneral("living II\n");
      if (!k->a || !k->b) continue;
      const int xb0 = k->a->x, yb0 = k->a->y, xb1 = k->b->x, yb1 = k->b->y;
      const int dxb = xb1 - xb0, dyb = yb1 - yb0, ex = xb0 - x0, ey = yb0 - y0;
      // cab is zero for parallel directions. Otherwise c0b / cab is the position of the crossing
      // along the new stretch and c0a / cab the one along the link k, both from 0 to 1 when they
      // really meet.
      const int64_t cab = int64_t{dx} * dyb - int64_t{dy} * dxb;
      const int64_t c0a = int64_t{ex} * dy - int64_t{ey} * dx;
      const int64_t c0b = int64_t{ex} * dyb - int64_t{ey} * dxb;
      LogGeneral("con xb0=%d yb0=%d xb1=%d yb1=%d dxb=%d dyb=%d dx0=%d dy0=%d crossab=%d cross0a=%d cross0b=%d \n", xb0,
                 yb0, xb1, yb1, dxb, dyb, ex, ey, int(cab), int(c0a), int(c0b));
      if (cab != 0) {
        // Worked out in half tiles, because two diagonals can cross between tiles. New (0,0)-(3,3)
        // against (0,3)-(3,0) gives X2 = Y2 = 3, which is tile (1,1) with remainder (1,1).
        const int64_t X2 = c0b * dx * 2 / cab + 2 * int64_t{x0}, Y2 = c0b * dy * 2 / cab + 2 * int64_t{y0};
        int64_t hx2 = X2 >> 1, hy2 = Y2 >> 1;
        int64_t fx2 = X2 - 2 * hx2, fy2 = Y2 - 2 * hy2;
        // Moves the rounded tile onto the other tube when that one runs along the falling
        // diagonal. In the example (1,1) becomes (2,1) with remainder (-1,1), and both (2,1) and
        // (1,2) lie on the other tube, so it can be split there.
        if (int64_t{dxb} * dyb < 0) hx2 += fx2, fx2 = -fx2;
        // Compares without dividing, so the bounds turn round with the sign of cab. Meeting
        // exactly at an end counts.
        const bool between = cab > 0 ? (0 <= c0a && c0a <= cab && 0 <= c0b && c0b <= cab)
                                     : (cab <= c0a && c0a <= 0 && cab <= c0b && c0b <= 0);
        if (!between) continue;
        hx = int(hx2), hy = int(hy2), fx = int(fx2), fy = int(fy2);
        LogGeneral("hit x=%d y=%d fx=%d fy=%d \n", hx, hy, fx, fy);
        TubeNode* crossing = nullptr;
        if (hx == xb0 && hy == yb0)
          crossing = k->a;
        else if (hx == xb1 && hy == yb1)
          crossing = k->b;
        else {
          LogGeneral("splitting other tube \n");
          crossing = SplitLink(g, k, hx, hy);
        }
        if (crossing) crossing->changed = 1;
        // The new stretch needs no cut here: FindNode below picks up the node at this tile when
        // the link is made. The scan goes on, since other links may still cross.
        if ((hx == x0 && hy == y0) || (hx == x1 && hy == y1)) {
          LogGeneral("only touch \n");
          continue;
        }
        hit = true;
        break;
      }
      if (c0a != 0) continue;  // parallel beside it
      // Collinear: where each stretch's ends fall along the other.
      float ma, na, mb, nb;
      if (dx != 0) {
        // Parallel to a stretch with dx != 0, a link with dxb = 0 has no length at all, and the
        // division below would fail.
        if (dxb == 0) continue;
        // ma and na place the ends of k along the new stretch, mb and nb the new ends along k. For
        // new 0..8 and k 2..6 they are 0.25 and 0.75, and -0.5 and 1.5: k needs no split, and only
        // 0..2 and 6..8 are laid.
        ma = float(ex) / float(dx), na = float(xb1 - x0) / float(dx);
        mb = -(float(ex) / float(dxb)), nb = float(x1 - xb0) / float(dxb);
      } else {
        if (dyb == 0) continue;
        ma = float(ey) / float(dy), na = float(yb1 - y0) / float(dy);
        mb = -(float(ey) / float(dyb)), nb = float(y1 - yb0) / float(dyb);
      }
      // The two may run in opposite directions. After the swap the smaller value is the nearer
      // end, which the tests below rely on.
      if (ma > na) std::swap(ma, na);
      if (mb > nb) std::swap(mb, nb);
      LogGeneral("inline vma=%f vmb=%f vna=%f vnb=%f \n", double(ma), double(mb), double(na), double(nb));
      if (mb > 0.0f && mb < 1.0f) {
        const int sx = xb0 + TubeRound(mb * float(dxb)), sy = yb0 + TubeRound(mb * float(dyb));
        LogGeneral("split MB xt=%d yt=%d \n", sx, sy);
        SplitEither(this, g, k, sx, sy);
      }
      if (nb > 0.0f && nb < 1.0f) {
        const int sx = xb0 + TubeRound(nb * float(dxb)), sy = yb0 + TubeRound(nb * float(dyb));
        LogGeneral("split NB xt=%d yt=%d \n", sx, sy);
        // The split at mb may have shortened k already, hence the try on the following half. The
        // tile itself stays right because xb0 and dxb were read before any split.
        SplitEither(this, g, k, sx, sy);
      }
      bool covered;
      if (ma > 0.0f) {
        if (ma >= 1.0f)
          covered = false;
        else {
          LogGeneral("split MA \n");
          LaySegment(x0, y0, x0 + TubeRound(float(dx) * ma), y0 + TubeRound(ma * float(dy)), nullptr, nullptr);
          covered = true;
        }
      } else {
        // k begins at or before the start. It covers the whole stretch if it also reaches the end;
        // with na <= 0 it lies behind the start and the scan goes on.
        covered = na >= 1.0f;
      }
      if (na > 0.0f && na < 1.0f) {
        LogGeneral("split NA \n");
        LaySegment(x0 + TubeRound(float(dx) * na), y0 + TubeRound(na * float(dy)), x1, y1, nullptr, nullptr);
        return;
      }
      if (covered) return;
    }

    if (hit) {
      // Both halves now only touch the other tube at an end, so the crossing test does not cut
      // them there again.
      if (fx == 0 && fy == 0) {
        LogGeneral("good crossing \n");
        LaySegment(x0, y0, hx, hy, nullptr, nullptr);
        x0 = hx, y0 = hy;
      } else {
        LogGeneral("bad crossing \n");
        const int xr = hx + fx, yr = hy + fy;
        // The crossing falls between tiles, so two one-tile links join the tube's tile to both
        // neighbours on the new diagonal. In the example (2,1) is linked to (1,1) and (2,2), then
        // (0,0)-(1,1) is laid and the loop goes on from (2,2).
        LaySegment(hx, hy, xr, hy, nullptr, nullptr);
        LaySegment(hx, hy, hx, yr, nullptr, nullptr);
        // The stretch meets the corner with the larger y first when it runs towards smaller y, so
        // the sign of dy decides which corner ends the first part.
        if (dy < 0) {
          LogGeneral("- corr \n");
          LaySegment(x0, y0, hx, yr, nullptr, nullptr);
          x0 = xr, y0 = hy;
        } else {
          LogGeneral("+ corr \n");
          LaySegment(x0, y0, xr, hy, nullptr, nullptr);
          x0 = hx, y0 = yr;
        }
      }
      A = B = nullptr;
      continue;
    }

    LogGeneral("pipe survived crossing \n");
    // Reusing a node that is already on the tile is what joins the new link to its neighbours.
    TubeNode* end = g->FindNode(x1, y1);
    TubeNode* start = g->FindNode(x0, y0);
    if (!end) {
      LogGeneral("node 0 not found... creating new one \n");
      end = g->AddNode(x1, y1);
    }
    if (!start) {
      LogGeneral("node 1 not found... creating new one \n");
      start = g->AddNode(x0, y0);
    }
    end->changed = start->changed = 1;
    auto* link = new TubeLink;
    // Both ends are included: (2,5) to (5,2) gives 4 points. Each is put in front, so the list
    // runs from the end back to the start, matching a = end and b = start.
    const int n = std::max(adx, ady) + 1, sx = Sign(dx), sy = Sign(dy);
    for (int i = 0; i < n; ++i) {
      auto* p = new TubePoint;
      p->x = x0 + i * sx, p->y = y0 + i * sy;
      p->next = link->points;
      if (link->points) link->points->prev = p;
      link->points = p;
    }
    link->a = end, link->b = start;
    g->AddLink(link);
    LogGeneral("finish \n");
    return;
  }
}

void TubesNet::BTakePath(const TubePath* path) {
  LogEai(" BTakePath (Tubes Net)\n");
  LayPathPoints(path);
}

void TubesNet::LayPathPoints(const TubePath* path) {
  if (!path) return;
  // Goal first: each stretch between two corners is laid as it lies, whichever end comes first.
  const int n = std::min({path->length, static_cast<int>(path->x.size()), static_cast<int>(path->y.size())});
  // n points make n - 1 stretches, so a path of one point or none lays nothing.
  for (int i = 0; i + 1 < n; ++i) LaySegment(path->x[i], path->y[i], path->x[i + 1], path->y[i + 1], nullptr, nullptr);
}
