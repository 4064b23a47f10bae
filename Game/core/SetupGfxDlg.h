#pragma once
// The "Graphics" page of the setup sheet: display device, mode and engine options.
#include <vector>

#include "core/CoreRenderer.h"
#include "core/DialogControls.h"

enum {
  IDC_GFX_MODE = 1001, IDC_GFX_D3DDEVICE = 1002, IDC_GFX_DDDEVICE = 1003, IDC_GFX_REFRESH = 1004,
  IDC_GFX_ZBUFFER = 1005, IDC_GFX_DEPTH = 1006, IDC_GFX_WINDOWED = 1023, IDC_GFX_ADVANCED = 1027,
  IDC_GFX_DEFAULTS = 1028, IDC_GFX_DEPTH_LABEL = 1041, IDC_GFX_REFRESH_LABEL = 1043, IDC_GFX_ZBUFFER_LABEL = 1044,
  IDC_GFX_LANDSHADOWS = 1068, IDC_GFX_OBJTEXSCALE = 1072, IDC_GFX_TEXQUALITY = 1074, IDC_GFX_LANGUAGE = 1077,
  IDC_GFX_DETAIL_NONE = 1078, IDC_GFX_DETAIL_NORMAL = 1079, IDC_GFX_DETAIL_EMBM = 1080, IDC_GFX_DETAIL_DOT3 = 1081,
  IDC_GFX_COLORCURSOR = 1082, IDC_GFX_HWCURSOR = 1083,
};

class SetupGfxDlg {
 public:
  explicit SetupGfxDlg(CoreRenderer& renderer);

  // Fills the lists, then preselects the stored values.
  void OnInitDialog();
  void OnCommand(int id, int code);
  // Sets the renderer's options, opens the chosen device and stores the values.
  void OnOK();

  DialogControls& Controls() { return controls_; }
  const DialogControls& Controls() const { return controls_; }
  // Check values exchanged with the dialog data.
  bool RunWindowed() const { return runWindowed_; }

  // Refills from the level down: 0 drivers, 1 devices, 2 modes and z-buffer formats, 3 colour
  // depths and refresh rates.
  void RefillLists(int level);

 private:
  const D3DDeviceView* SelectedDevice() const;
  const DisplayModeView* SelectedMode() const;
  int DetailMode() const;
  void ApplyCursorRule();

  CoreRenderer& renderer_;
  DialogControls controls_;
  std::vector<DriverView> devices_;
  bool runWindowed_ = false;
  bool useColorCursor_ = false;
  bool useHwCursor_ = false;
};
