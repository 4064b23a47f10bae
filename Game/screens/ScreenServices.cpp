/*
 * Steps the cutscene video and takes down the help tip, both through shared state reached by
 * accessor functions.
 */
#include "screens/ScreenServices.h"

#include <vector>

#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "gui/GuiDialog.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EventManager.h"
#include "scenario/ScenarioInterpreter.h"
#include "screens/CursorSet.h"
#include "screens/MainMenu.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "sound/SoundManager.h"

void DrawCutsceneScreen() {
  CallTrace("DrawCutsceneScreen");
  // While UpdateVideo returns true the flag keeps its value; a false return sets it.
  if (!UpdateVideo()) theScriptRunning() = true;
}
void HideObjectHelpWindow() {
  ViewInput& in = theViewInput();
  if (Entity* e = in.helpTipEntity) e->HideHelpTip();
  // Forgetting the entity makes a repeated call do nothing and leaves no pointer to an entity
  // deleted later.
  in.helpTipEntity = nullptr;
}

