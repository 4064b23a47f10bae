// The small files of a saved game: the first byte picks generic_data, a control group, a camera
// slot or the tactical AI marker; the rest is the file.
#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "units/GroupOrderQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.local_player = 0;
    fuzz::WriteFile("save/work/keep", std::string());
    return true;
  }();
  (void)ready;
  fuzz::Input in{data, size};
  switch (in.Byte() % 4) {
    case 0: {
      GenericData d;
      ParseGenericData(reinterpret_cast<const char*>(in.data), in.size, &d);
      fuzz::WriteFile("save/work/generic_data", in.data, in.size);
      ReadGenericData();
      break;
    }
    case 1:
      fuzz::WriteFile("save/work/ctrl_group.0", in.data, in.size);
      LoadControlGroups();
      SaveControlGroups();
      if (GroupOrderQueue* q = thePlayerTable().records[0].group_orders) DeleteQueuedOrders(*q);
      break;
    case 2:
      fuzz::WriteFile("save/work/CameraPos0", in.data, in.size);
      LoadCameraPositions();
      SaveCameraPositions();
      ClearCameraPositions();
      break;
    default:
      fuzz::WriteFile("save/work/TaiSave", in.data, in.size);
      LoadTaiSave();
      theGameStateStruct().ResetSession();
      break;
  }
  return 0;
}
