#pragma once
// A tubes net of player 0 with hand-made buildings, and the net written back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "support/EntityLists.h"
#include "support/TestSupport.h"
#include "terrain/GridTypes.h"

class TubesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetPlayers();
    rec = thePlayerTable().get(0);
    net = std::make_unique<TubesNet>(rec);
  }
  void TearDown() override {
    net.reset();
    testsupport::DeleteAllEntities();
  }

  // A building of 3 x 3 tiles (its area 5 x 5) whose centre is the tile (x, y).
  BuildingBase* Building(int x, int y, int type = 51, const char* name = "factory") {
    templates.emplace_back();
    UnitTemplate& t = templates.back();
    t.name = name, t.class_name = name;
    t.kind = TEMPLATE_BUILDING, t.type_id = type, t.flags = kTemplateFlagTubeNet;
    t.footprint.length = t.footprint.width = 48;
    auto* b = new BuildingBase;
    b->tmpl = &t;
    b->props.owner = 0;
    b->props.x = x * 16 - kGridWorldHalf + 8;
    b->props.y = y * 16 - kGridWorldHalf + 8;
    b->ComputeArea();
    b->next = rec->first_entity;
    rec->first_entity = b;
    return b;
  }

  // Areas drawn as letters: each letter's bounding box is the area of a building at its centre.
  std::map<char, BuildingArea*> Areas(const std::vector<std::string>& rows) {
    std::map<char, std::vector<int>> box;  // left, right, top, bottom
    for (int y = 0; y < int(rows.size()); ++y)
      for (int x = 0; x < int(rows[y].size()); ++x) {
        const char c = rows[y][x];
        if (c == '.') continue;
        auto [it, fresh] = box.try_emplace(c, std::vector<int>{x, x, y, y});
        if (!fresh) {
          auto& b = it->second;
          b[0] = std::min(b[0], x), b[1] = std::max(b[1], x), b[2] = std::min(b[2], y), b[3] = std::max(b[3], y);
        }
      }
    std::map<char, BuildingArea*> out;
    for (auto& [c, b] : box) {
      auto* a = new BuildingArea;
      a->building = Building((b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
      a->left = b[0], a->right = b[1], a->top = b[2], a->bottom = b[3];
      a->next = net->areas;
      net->areas = a;
      out[c] = a;
    }
    return out;
  }

  // Every link of the main groups as "ax,ay<bx,by:points", inside links as "ax,ay<bx,by:in",
  // sorted.
  std::vector<std::string> Links() const {
    std::vector<std::string> out;
    for (TubeGroup* g = net->main_groups; g; g = g->next)
      for (TubeLink* l = g->links; l; l = l->next) {
        std::string s = testsupport::Format("%d,%d<%d,%d:", l->a->x, l->a->y, l->b->x, l->b->y);
        s += l->points ? std::to_string(l->PointCount()) : std::string("in");
        out.push_back(s);
      }
    std::sort(out.begin(), out.end());
    return out;
  }

  int NodeCount() const {
    int n = 0;
    for (TubeGroup* g = net->main_groups; g; g = g->next)
      for (TubeNode* m = g->nodes; m; m = m->next) ++n;
    return n;
  }

  testsupport::TempProgramDir dir;
  LogCapture log;
  PlayerRecord* rec = nullptr;
  std::unique_ptr<TubesNet> net;
  std::deque<UnitTemplate> templates;
};
