#pragma once
// The mission goals under their heading, reached ones green and open ones red, and below them an
// info panel with the mission's name and the turn. Sized to its content when it opens; the goal
// list is read again every frame.
#include <string>

#include "gui/GuiWidget.h"

class GuiGoalsWindow : public GuiWidget {
 public:
  static constexpr uint32_t kTextColour = 0xFFDDDDDD;
  static constexpr uint32_t kReachedColour = 0xFF44FF44;
  static constexpr uint32_t kOpenColour = 0xFFE25B5B;
  static constexpr uint32_t kShadowColour = 0xFF000000;

  GuiGoalsWindow();
  ~GuiGoalsWindow() override = default;
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;

  // The mission title's text when the text database has it, else the mission's own name.
  static std::string MissionName();

 private:
  TextureSlot goalMark_ = -1;
  TextureSlot background_ = -1;
  TextureSlot sheet_ = -1;
  TextureSlot frame_ = -1;
};
