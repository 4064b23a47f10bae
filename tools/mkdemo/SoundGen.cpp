// Short silent sounds for the sound files the demo data names: the game finds them, nothing is
// heard.
#include "SoundGen.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/DefFileParser.h"
#include "services/StrDup.h"

namespace {

// 0.1 s of silence: 16-bit mono PCM at 22050 Hz.
std::vector<uint8_t> SilentWav() {
  constexpr uint32_t kRate = 22050, kSamples = kRate / 10, kData = kSamples * 2;
  std::vector<uint8_t> b;
  auto text = [&b](const char* s) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(s[i]));
  };
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&b](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  text("RIFF");
  u32(36 + kData);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  text("data");
  u32(kData);
  b.resize(b.size() + kData, 0);
  return b;
}

// Writes each name (".wav" added when missing) into dir; the number written, -1 on failure.
int WriteSounds(const char* dir, const std::set<std::string>& names) {
  static const std::vector<uint8_t> wav = SilentWav();
  if (!pfs::MakeDir(dir)) return -1;
  int n = 0;
  for (std::string name : names) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0) name += ".wav";
    const std::string path = std::string(dir) + "\\" + name;
    if (!pfs::WriteFileAtomic(path.c_str(), wav.data(), wav.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
      return -1;
    }
    ++n;
  }
  return n;
}

// The string arguments of the named commands in the blocks of a def file.
void CollectNames(const std::string& def, bool weaponGrammar, const char* command, std::set<std::string>* out) {
  DefFileParser parser;
  if (weaponGrammar)
    parser.UseWeaponGrammar();
  else
    parser.UseTemplateGrammar();
  if (parser.Load(def.c_str()) != 0) return;  // the template and weapon tests report broken files
  for (int b = 0; b < parser.GetBlockCount(); ++b) {
    const DefBlock* block = parser.GetBlock(b);
    for (int i = 0; i < block->GetItemCount(); ++i) {
      const DefItem* item = block->GetItem(i);
      if (item->IsBlock() || std::string(item->Name()) != command) continue;
      for (int k = 0; k < item->ParamCount(); ++k) out->insert(item->Param(k)->Text());
    }
  }
}

// Every def file below dir, grouping directories included.
void ForEachDef(const std::string& dir, const std::function<void(const std::string&)>& fn) {
  for (const std::string& sub : pfs::Enumerate((dir + "\\*").c_str(), true)) {
    const std::string def = dir + "\\" + sub + "\\def";
    if (pfs::Exists(def.c_str()))
      fn(def);
    else
      ForEachDef(dir + "\\" + sub, fn);
  }
}

}  // namespace

int GenerateSounds() {
  if (!pfs::MakeDir("data\\sounds")) return -1;
  int written = 0;

  // Orders, experience and warnings: the interface clicks and the voices of damage and losses.
  {
    const std::set<std::string> interface = {"mission_lock.wav", "m_click_list.wav", "btn_not_success.wav",
                                             "mission_experienceup.wav", "build_03_klayvor.wav"};
    std::set<std::string> voices = {"war_ehqlowhealth.wav", "war_thqlowhealth.wav"};
    // c010..c012: the service units' refill refusals.
    for (int n = 10; n <= 12; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "c%03d.wav", n);
      voices.insert(name);
    }
    for (int n = 15; n <= 23; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "c%03d.wav", n);
      voices.insert(name);
    }
    const int a = WriteSounds("data\\sounds\\_effects", interface), b = WriteSounds("data\\sounds\\voice", voices);
    if (a < 0 || b < 0) return -1;
    written += a + b;
  }

  // Weapons: their shot and explosion sounds; templates: their destruction and effect sounds.
  {
    // The warning of an incoming shell of indirect fire.
    // The aircraft's debris while they die.
    std::set<std::string> shots = {"before_shot.wav"},
                          explosions = {"03se_detect_01.wav", "06se_detect_01.wav", "05dd_death_01.wav"};
    ForEachDef("data\\weapons", [&](const std::string& def) {
      CollectNames(def, true, "shot_sound", &shots);
      CollectNames(def, true, "exp_sound", &explosions);
    });
    explosions.insert({"06dd_death_01.wav", "03dd_death_01.wav"});  // the ships' debris
    for (const char* top : {"data\\units", "data\\buildings", "data\\objects"})
      ForEachDef(top, [&](const std::string& def) { CollectNames(def, false, "sound_death", &explosions); });
    const int a = WriteSounds("data\\sounds\\shots", shots), b = WriteSounds("data\\sounds\\explosions", explosions);
    if (a < 0 || b < 0) return -1;
    written += a + b;
  }
  // The submarine's dive and surfacing.
  {
    const int a = WriteSounds("data\\sounds\\_effects", {"action_02_submerge.wav", "action_02_emerge.wav"});
    if (a < 0) return -1;
    written += a;
  }
  // The start and stop sounds of the vehicles' moves.
  {
    std::set<std::string> moves;
    ForEachDef("data\\units", [&](const std::string& def) { CollectNames(def, false, "sound_movement", &moves); });
    const int a = WriteSounds("data\\sounds\\u_movement", moves);
    if (a < 0) return -1;
    written += a;
  }
  // The units' voices: the files the voice lists name (the "_units" files name templates).
  {
    std::set<std::string> voices;
    for (const std::string& list : pfs::Enumerate("data\\sounds\\units\\lists\\*.txt", false)) {
      if (list.size() >= 10 && StrCmpNoCase(list.c_str() + list.size() - 10, "_units.txt") == 0) continue;
      std::vector<uint8_t> text;
      if (!pfs::ReadFile(("data\\sounds\\units\\lists\\" + list).c_str(), &text)) return -1;
      std::string line;
      for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? static_cast<char>(text[i]) : '\n';
        if (c == '\n') {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (!line.empty()) voices.insert(line);
          line.clear();
        } else {
          line += c;
        }
      }
    }
    if (!voices.empty()) {
      const int a = WriteSounds("data\\sounds\\units", voices);
      if (a < 0) return -1;
      written += a;
    }
  }
  // The infantry's footsteps, two per ground kind.
  for (const char* ground : {"step_grass", "step_mud", "step_road", "step_sand", "step_snow"}) {
    const std::string dir = std::string("data\\sounds\\u_movement\\") + ground;
    const int a = WriteSounds(dir.c_str(), {"step01.wav", "step02.wav"});
    if (a < 0) return -1;
    written += a;
  }
  // Ambient sounds for the map editor's sound chooser: two share a first letter, so the chooser
  // shows them in one colour.
  {
    const int a = WriteSounds("data\\sounds\\ambient", {"Birds_01.wav", "birds_02.wav", "crickets.wav", "Frogs.wav", "wind_high.wav", "wind_low.wav"});
    if (a < 0) return -1;
    written += a;
  }
  return written;
}

std::vector<uint8_t> DemoSilentWav() { return SilentWav(); }
