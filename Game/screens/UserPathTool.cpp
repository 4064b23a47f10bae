#include "screens/UserPathTool.h"

#include "units/GroupOrderQueue.h"

UserPathTool::UserPathTool() : pathOrders(&theLocalGroupOrders()) {}

UserPathTool& theUserPathTool() {
  static UserPathTool tool;
  return tool;
}

bool HandleUserPathClick(int, bool) { return false; }
