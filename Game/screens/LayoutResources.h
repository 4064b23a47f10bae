#pragma once
// What GraphInit loads for the full-screen screens; each null or -1 when its file is missing.
class ConstAnim;

struct LayoutResources {
  ConstAnim* menuScene = nullptr;
  ConstAnim* statisticsScene = nullptr;
  ConstAnim* loadingBackScene = nullptr;
  ConstAnim* loadingProgressScene = nullptr;
  ConstAnim* connectingScene = nullptr;
  int logoTexture = -1;
  int legalTexture = -1;
};
LayoutResources& theLayouts();
