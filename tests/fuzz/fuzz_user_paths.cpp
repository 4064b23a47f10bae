// The user paths of a saved game: whatever the file holds, loading keeps only points on the
// terrain, and the file the writer makes of it loads back to the same text.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "GridSetup.h"
#include "scenario/UserPaths.h"
#include "units/GroupOrderQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Grid& grid = fuzz::TheGrid();
  theGrid = &grid;
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  grid.get_world_bounds(&minX, &maxX, &minZ, &maxZ);
  UserPaths& paths = theUserPaths();
  fuzz::WriteFile("save/work/user_paths", data, size);
  const int r = paths.Load("save\\work\\user_paths");
  if (r > 0 || r < -5) std::abort();
  if (r == 0)
    for (const UserPath* path : paths.paths)
      for (const UserPathPoint* p : path->points)
        if (!(p->x >= minX && p->x <= maxX && p->z >= minZ && p->z <= maxZ)) std::abort();
  if (paths.Save("save\\work\\user_paths") != 0) std::abort();
  const std::vector<uint8_t> first = fuzz::ReadFile("save/work/user_paths");
  if (paths.Load("save\\work\\user_paths") != 0) std::abort();
  if (paths.Save("save\\work\\user_paths") != 0) std::abort();
  // "%6.4f" settles after one pass.
  if (fuzz::ReadFile("save/work/user_paths") != first) std::abort();
  paths.DeleteAll();
  DeleteQueuedOrders(theLocalGroupOrders());
  return 0;
}
