// Generated sounds for the sound files the demo data names: short synthesised clicks, chimes,
// shots, explosions, voices, footsteps and ambience, so that a person hears what the game plays.
#include "SoundGen.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MusicGen.h"
#include "platform/fs/Fs.h"
#include "services/DefFileParser.h"
#include "services/StrDup.h"
#include "services/StrFormat.h"

namespace {

constexpr float kPi = 3.14159265f;

// A small generator of its own: the sounds depend on their names only.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed ? seed : 1) {}
  float Next() {
    s = s * 1664525u + 1013904223u;
    // Keeps the upper 24 bits, which a float holds exactly and which vary better than the low bits
    // of such a generator. The result runs from -1 to just under 1.
    return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
  }
};

// A fixed hash of the bytes, wrapping at 32 bits. std::hash may differ between libraries, which
// would change the generated sounds.
uint32_t Hash(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

// A resonant band-pass (state-variable filter) for formants and ground colours.
struct BandPass {
  float low = 0, band = 0, f = 0.1f, q = 0.3f;
  // Sets the centre frequency and the damping; a smaller damping gives a narrower, longer ringing
  // band. The frequency is held to a quarter of the sample rate, which keeps f at or below about
  // 1.41: at 11025 Hz, 4000 is cut to 2756.25. The running state is left alone, so the filter can
  // be retuned in mid sound.
  void Set(float hz, float rate, float damping) {
    f = 2.0f * std::sin(kPi * std::min(hz, rate / 4.0f) / rate);
    q = damping;
  }
  float Run(float in) {
    // The order matters: low takes the previous band, high is built from the new low, and only
    // then does band move on. Call it once per sample, as each call advances the state.
    low += f * band;
    const float high = in - low - q * band;
    band += f * high;
    return band;
  }
};

// The sample buffer of one sound, at full length and silent from the start, so that the sounds are
// added into it and gaps need no writing. A frame is one sample for each channel.
struct Synth {
  int rate;
  int channels;
  std::vector<float> out;  // interleaved
  // The frame count is cut to a whole number before it is multiplied by the channels, so no frame
  // is left half filled: 0.06 s at 11025 Hz gives 661 frames.
  Synth(int r, int c, float seconds) : rate(r), channels(c), out(static_cast<size_t>(seconds * r) * c, 0.0f) {}
  size_t Frames() const { return out.size() / static_cast<size_t>(channels); }
  float T(size_t i) const { return static_cast<float>(i) / static_cast<float>(rate); }
  // Adds a mono signal, panned (0 left .. 1 right) when stereo.
  void Add(size_t i, float v, float pan = 0.5f) {
    if (channels == 1) {
      out[i] += v;
    } else {
      // Both sides stay at full strength in the middle, and only the far side is lowered: pan 0.25
      // gives left 1 and right 0.5.
      out[2 * i] += v * std::min(1.0f, 2.0f * (1.0f - pan));
      out[2 * i + 1] += v * std::min(1.0f, 2.0f * pan);
    }
  }
};

// Rises in a straight line to 1 over attack, then falls to about 0.37 of its value in every decay
// seconds. With attack 0 the first branch is not taken for t from 0 on, so nothing is divided by
// zero.
float Env(float t, float attack, float decay) {
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

void MakeVoice(Synth& s, Noise& rnd, float pitch, float syllable) {
  // A buzz through two formants that move from syllable to syllable.
  BandPass f1, f2;
  float phase = 0;
  const float vowels[5][2] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {440, 1020}};
  int vowel = 0;
  float nextChange = 0;
  for (size_t i = 0; i < s.Frames(); ++i) {
    const float t = s.T(i);
    // True at the very first sample, so both filters are tuned before they first run.
    if (t >= nextChange) {
      // The draw lies from 0 to just under 5, so each of the five vowels is about equally likely:
      // a noise value of 0 gives 2.5 and so vowel 2.
      vowel = static_cast<int>((rnd.Next() + 1.0f) * 2.5f) % 5;
      f1.Set(vowels[vowel][0], static_cast<float>(s.rate), 0.12f);
      f2.Set(vowels[vowel][1], static_cast<float>(s.rate), 0.12f);
      nextChange += syllable;
    }
    const float hz = pitch * (1.0f + 0.15f * std::sin(2.0f * kPi * 1.3f * t)) * (1.0f - 0.2f * t);
    // The phase is summed sample by sample because the pitch keeps changing; computing it from t
    // and the current pitch would make the wave jump. Taking off the whole part keeps it within 0
    // to 1.
    phase += hz / static_cast<float>(s.rate);
    phase -= std::floor(phase);
    const float buzz = 2.0f * phase - 1.0f + 0.05f * rnd.Next();
    const float inSyllable = std::fmod(t, syllable) / syllable;
    // The half sine brings the level to zero at the syllable borders, about where the vowel
    // changes, which hides the jump of the filters. The second factor fades out the last eighth of
    // a second.
    const float amp = std::sin(kPi * inSyllable) * std::min(1.0f, (s.T(s.Frames()) - t) * 8.0f);
    s.Add(i, 0.12f * amp * (f1.Run(buzz) + 0.6f * f2.Run(buzz)), 0.5f + 0.3f * std::sin(t * 3.0f));
  }
}

// Builds the samples for one style. The name seeds the noise and shifts pitch or length through
// vary, so two files of one style can sound different while a repeated run gives the same samples.
// The stereo kinds that write to out directly keep one filter state per channel in a pair, so
// channels must be 1 or 2.
std::vector<float> Render(const SoundStyle& st, const std::string& name) {
  const uint32_t h = Hash(name);
  Noise rnd(h);
  const float vary = 0.85f + 0.3f * static_cast<float>(h % 1000) / 1000.0f;  // 0.85 .. 1.15
  const float rate = static_cast<float>(st.rate);
  auto make = [&](float seconds) { return Synth(st.rate, st.channels, seconds); };
  switch (st.kind) {
    case SoundKind::kClick: {
      Synth s = make(0.06f);
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        s.Add(i, 0.7f * Env(t, 0.001f, 0.008f) * std::sin(2 * kPi * 2200.0f * vary * t) + 0.2f * Env(t, 0, 0.002f) * rnd.Next());
      }
      return s.out;
    }
    case SoundKind::kChime: {
      Synth s = make(0.45f);
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        float v = 0.4f * Env(t, 0.005f, 0.12f) * std::sin(2 * kPi * 880.0f * vary * t);
        // The second tone joins after 0.12 s while the first still rings, a fifth above it (1320
        // to 880). Its envelope counts from its own start.
        if (t > 0.12f) v += 0.4f * Env(t - 0.12f, 0.005f, 0.15f) * std::sin(2 * kPi * 1320.0f * vary * t);
        s.Add(i, v);
      }
      return s.out;
    }
    case SoundKind::kFanfare: {
      Synth s = make(0.75f);
      const float notes[4] = {523.25f, 659.25f, 783.99f, 1046.5f};
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        for (int n = 0; n < 4; ++n) {
          // The four notes start at 0, 0.14, 0.28 and 0.42 s and ring over each other, moving from
          // left to right; the last one decays more slowly.
          const float start = 0.14f * static_cast<float>(n);
          if (t < start) continue;
          const float ph = std::fmod(notes[n] * (t - start), 1.0f);
          // Makes a triangle from the phase: 0 gives 1, 0.5 gives -1, and it climbs back to 1. It
          // begins at its peak, so the short attack is needed to avoid a click.
          const float tri = 4.0f * std::fabs(ph - 0.5f) - 1.0f;
          s.Add(i, 0.25f * Env(t - start, 0.01f, n == 3 ? 0.25f : 0.12f) * tri, 0.15f + 0.23f * static_cast<float>(n));
        }
      }
      return s.out;
    }
    case SoundKind::kBuzz: {
      Synth s = make(0.3f);
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        const float sq = std::sin(2 * kPi * 150.0f * vary * t) > 0 ? 1.0f : -1.0f;
        s.Add(i, 0.3f * Env(t, 0.005f, 0.1f) * sq);
      }
      return s.out;
    }
    case SoundKind::kShot: {
      Synth s = make(0.35f);
      float lp = 0;
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        // A simple low-pass: the value goes 45 percent of the way to each new noise sample. The
        // explosion goes only 8 percent and so sounds much duller.
        lp += 0.45f * (rnd.Next() - lp);
        s.Add(i, 0.8f * Env(t, 0.001f, 0.045f * vary) * lp + 0.5f * Env(t, 0.002f, 0.06f) * std::sin(2 * kPi * 90.0f * t));
      }
      return s.out;
    }
    case SoundKind::kExplosion: {
      Synth s = make(1.3f);
      float lp[2] = {0, 0};
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        const float env = Env(t, 0.01f, 0.3f * vary);
        const float rumble = 0.35f * env * std::sin(2 * kPi * 45.0f * t);
        for (int c = 0; c < st.channels; ++c) {
          // Each channel draws its own noise, which makes the stereo sound wide, while the rumble
          // is the same on both sides.
          lp[c] += 0.08f * (rnd.Next() - lp[c]);
          const float v = 2.5f * env * lp[c] + rumble;
          if (st.channels == 1) s.out[i] += v;
          else s.out[2 * i + static_cast<size_t>(c)] += v;
        }
      }
      return s.out;
    }
    case SoundKind::kVoice: {
      Synth s = make(0.5f + 0.4f * vary);
      MakeVoice(s, rnd, 120.0f * vary, 0.14f);
      return s.out;
    }
    case SoundKind::kMurmur: {
      Synth s = make(2.5f);
      MakeVoice(s, rnd, 105.0f * vary, 0.18f);
      return s.out;
    }
    case SoundKind::kStep: {
      // The ground colours the thud: grass crisp, mud low, road sharp, sand soft, snow crunching.
      const float centre[5] = {2500, 300, 1800, 4000, 1200}, decay[5] = {0.03f, 0.05f, 0.015f, 0.04f, 0.035f};
      // A ground outside 0 to 4 is treated as grass, so the tables are not read beyond their ends.
      const int g = st.ground >= 0 && st.ground < 5 ? st.ground : 0;
      Synth s = make(0.15f);
      BandPass bp;
      bp.Set(centre[g] * vary, rate, 0.7f);
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        // On snow about 15 percent of the samples pass at full strength and the rest at 0.3, which
        // breaks the noise into grains.
        const float crunch = g == 4 ? (rnd.Next() > 0.7f ? 1.0f : 0.3f) : 1.0f;
        s.Add(i, 0.8f * Env(t, 0.002f, decay[g]) * bp.Run(rnd.Next() * crunch));
      }
      return s.out;
    }
    case SoundKind::kEngine: {
      Synth s = make(0.9f);
      float phase = 0;
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        phase += 70.0f * vary * (1.0f + 0.05f * std::sin(2 * kPi * 4.0f * t)) / rate;
        phase -= std::floor(phase);
        // Fades in and out over an eighth of a second. The 0.9 is the length given to make above;
        // change both together, or the end is cut off or turns negative.
        const float amp = std::min(1.0f, t * 8.0f) * std::min(1.0f, (0.9f - t) * 8.0f);
        s.Add(i, 0.3f * amp * (2.0f * phase - 1.0f) + 0.05f * amp * rnd.Next());
      }
      return s.out;
    }
    case SoundKind::kWind:
    case SoundKind::kSurf: {
      const bool surf = st.kind == SoundKind::kSurf;
      Synth s = make(surf ? 2.5f : 1.6f);
      float lp[2] = {0, 0};
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        // The surf makes one swell in exactly its length of 2.5 s: silent at 0, full at 1.25 and
        // silent again at the end. The wind wavers between 0.2 and 1.
        const float swell = surf ? 0.5f - 0.5f * std::cos(2 * kPi * t / 2.5f) : 0.6f + 0.4f * std::sin(2 * kPi * 0.7f * vary * t);
        const float edge = std::min(1.0f, t * 10.0f) * std::min(1.0f, (s.T(s.Frames()) - t) * 10.0f);
        for (int c = 0; c < st.channels; ++c) {
          lp[c] += (surf ? 0.15f : 0.05f) * (rnd.Next() - lp[c]);
          const float v = (surf ? 1.4f : 2.0f) * swell * edge * lp[c];
          if (st.channels == 1) s.out[i] += v;
          else s.out[2 * i + static_cast<size_t>(c)] += v;
        }
      }
      return s.out;
    }
    case SoundKind::kBird: {
      Synth s = make(0.7f);
      for (size_t i = 0; i < s.Frames(); ++i) {
        const float t = s.T(i);
        const float chirp = std::fmod(t, 0.18f);
        // The rest of each 0.18 s stays silent, which leaves four chirps, starting at 0, 0.18,
        // 0.36 and 0.54 s.
        if (chirp > 0.1f) continue;
        const float hz = (2600.0f + 9000.0f * chirp) * vary;
        // As hz itself grows with chirp and is multiplied by it again, the heard pitch climbs
        // twice as fast as hz: before vary it goes from 2600 to 4400 Hz, not to 3500. The half
        // sine starts and ends the chirp at zero.
        s.Add(i, 0.35f * std::sin(kPi * chirp / 0.1f) * std::sin(2 * kPi * hz * chirp));
      }
      return s.out;
    }
  }
  return {};
}

// Writes each name (".wav" added when missing) into dir; the number written, -1 on failure.
int WriteSounds(const char* dir, const std::set<std::string>& names, const SoundStyle& style) {
  if (!pfs::MakeDir(dir)) return -1;
  int n = 0;
  for (std::string name : names) {
    // The length is tested first, so the subtraction cannot wrap on a short name: "abc" becomes
    // "abc.wav".
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0) name += ".wav";
    const std::string path = std::string(dir) + "\\" + name;
    if (!WriteDemoSound(path.c_str(), style)) return -1;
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

using mkdemo::WavFormat;

}  // namespace

// Renders, scales by the style's gain and encodes. The name matters only through the hash in
// Render, so the same style and name give the same samples.
std::vector<uint8_t> DemoSound(const SoundStyle& style, const std::string& name) {
  std::vector<float> samples = Render(style, name);
  if (style.gain != 1.0f)
    for (float& v : samples) v *= style.gain;
  return mkdemo::EncodeWav(samples, style.channels, style.rate, style.format);
}

bool WriteDemoSound(const char* path, const SoundStyle& style) {
  const std::string p = path;
  const size_t slash = p.rfind('\\');
  // Only the last part of the path is hashed, so a file sounds the same in whichever directory it
  // is written, given the same style.
  const std::vector<uint8_t> wav = DemoSound(style, slash == std::string::npos ? p : p.substr(slash + 1));
  if ((slash != std::string::npos && !pfs::MakeDir(p.substr(0, slash).c_str())) ||
      !pfs::WriteFileAtomic(path, wav.data(), wav.size())) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
    return false;
  }
  return true;
}

// Writes the fixed interface, voice and ambient sounds, and those named by the def files and voice
// lists found on disk. Those files must therefore be in place first, or their sounds are left out.
// The first failure returns -1, and what was written before stays.
int GenerateSounds() {
  if (!pfs::MakeDir("data\\sounds")) return -1;
  int written = 0;
  // Adds a count to the total, or gives false for a negative one; the chains of || below then stop
  // at the first group that fails.
  auto add = [&written](int n) {
    if (n < 0) return false;
    written += n;
    return true;
  };
  const SoundStyle click{SoundKind::kClick}, chime{SoundKind::kChime, 11025, 1, WavFormat::kPcm8},
      fanfare{SoundKind::kFanfare, 22050, 2}, buzz{SoundKind::kBuzz},
      voice8{SoundKind::kVoice, 11025, 1, WavFormat::kPcm8}, voiceStereo8{SoundKind::kVoice, 22050, 2, WavFormat::kPcm8},
      voiceAdpcm{SoundKind::kVoice, 22050, 1, WavFormat::kAdpcm};

  // The interface: clicks, the chat's message chime, the experience fanfare, the refusal buzz.
  if (!add(WriteSounds("data\\sounds\\_effects",
                       {"m_in.wav", "mission_lock.wav", "m_click_list.wav", "m_click_table.wav", "build_01_drop.wav",
                        "build_03_klayvor.wav", "mission_curenttarget.wav"},
                       click)) ||
      !add(WriteSounds("data\\sounds\\_effects", {"net_message.wav"}, chime)) ||
      !add(WriteSounds("data\\sounds\\_effects", {"mission_experienceup.wav", "mission_accomplished.wav"}, fanfare)) ||
      !add(WriteSounds("data\\sounds\\_effects", {"btn_not_success.wav", "mission_failed.wav"}, buzz)))
    return -1;

  // The voices: the turn and frame messages in their own formats, the warnings, the refill
  // refusals (c010..c012) and the damage and loss reports (c013..c029).
  {
    std::set<std::string> voices = {"war_ehqlowhealth.wav", "war_thqlowhealth.wav"};
    // Numbers 27 and 28 are left out because they are written in the ADPCM style below; including
    // them here would write the same files twice in different formats.
    for (int n = 10; n <= 29; ++n) {
      if (n != 27 && n != 28) voices.insert(StrFormat("c%03d.wav", n));
    }
    if (!add(WriteSounds("data\\sounds\\voice", {"c001.wav"}, voiceStereo8)) ||
        !add(WriteSounds("data\\sounds\\voice", {"c027.wav", "c028.wav"}, voiceAdpcm)) ||
        !add(WriteSounds("data\\sounds\\voice", voices, voice8)))
      return -1;
  }

  // Weapons: their shot (ADPCM mono) and explosion (ADPCM stereo) sounds; templates: their
  // destruction sounds.
  {
    // The warning of an incoming shell of indirect fire.
    // The aircraft's debris while they die.
    std::set<std::string> shots = {"before_shot.wav"},
                          explosions = {"03se_detect_01.wav", "06se_detect_01.wav", "05dd_death_01.wav"};
    // The names are gathered over all weapons before anything is written, so a sound shared by
    // several weapons is made once.
    ForEachDef("data\\weapons", [&](const std::string& def) {
      CollectNames(def, true, "shot_sound", &shots);
      CollectNames(def, true, "exp_sound", &explosions);
    });
    explosions.insert({"06dd_death_01.wav", "03dd_death_01.wav"});  // the ships' debris
    for (const char* top : {"data\\units", "data\\buildings", "data\\objects"})
      ForEachDef(top, [&](const std::string& def) { CollectNames(def, false, "sound_death", &explosions); });
    if (!add(WriteSounds("data\\sounds\\shots", shots, {SoundKind::kShot, 22050, 1, WavFormat::kAdpcm})) ||
        !add(WriteSounds("data\\sounds\\explosions", explosions, {SoundKind::kExplosion, 22050, 2, WavFormat::kAdpcm})))
      return -1;
  }
  // The submarine's dive and surfacing.
  if (!add(WriteSounds("data\\sounds\\_effects", {"action_02_submerge.wav", "action_02_emerge.wav"},
                       {SoundKind::kSurf, 22050, 1, WavFormat::kPcm16})))
    return -1;
  // The start and stop sounds of the vehicles' moves.
  {
    std::set<std::string> moves;
    ForEachDef("data\\units", [&](const std::string& def) { CollectNames(def, false, "sound_movement", &moves); });
    if (!add(WriteSounds("data\\sounds\\u_movement", moves, {SoundKind::kEngine})) ) return -1;
  }
  // The units' voices: the files the voice lists name (the "_units" files name templates).
  {
    std::set<std::string> voices;
    for (const std::string& list : pfs::Enumerate("data\\sounds\\units\\lists\\*.txt", false)) {
      // The suffix is ten characters long; the length test keeps the pointer from starting before
      // a shorter name.
      if (list.size() >= 10 && StrCmpNoCase(list.c_str() + list.size() - 10, "_units.txt") == 0) continue;
      std::vector<uint8_t> text;
      if (!pfs::ReadFile(("data\\sounds\\units\\lists\\" + list).c_str(), &text)) return -1;
      std::string line;
      // Goes one step past the end and supplies a line break there, so a last line without one is
      // still taken. A carriage return before the break is dropped and empty lines are skipped:
      // "a\r\n\r\nb" gives a and b.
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
    if (!voices.empty() && !add(WriteSounds("data\\sounds\\units", voices, voice8))) return -1;
  }
  // The infantry's footsteps, three per ground kind.
  {
    const char* grounds[5] = {"step_grass", "step_mud", "step_road", "step_sand", "step_snow"};
    // The index g goes into the style's ground, so this list must keep the order of the centre and
    // decay tables in Render. The three file names repeat in each directory and hash alike, so the
    // ground alone makes the difference between them.
    for (int g = 0; g < 5; ++g) {
      const std::string dir = std::string("data\\sounds\\u_movement\\") + grounds[g];
      SoundStyle step{SoundKind::kStep};
      step.ground = g;
      if (!add(WriteSounds(dir.c_str(), {"step01.wav", "step02.wav", "step03.wav"}, step))) return -1;
    }
  }
  // Ambient sounds for the map editor's sound chooser: two share a first letter, so the chooser
  // shows them in one colour.
  if (!add(WriteSounds("data\\sounds\\ambient", {"Birds_01.wav", "birds_02.wav", "crickets.wav"}, {SoundKind::kBird})) ||
      !add(WriteSounds("data\\sounds\\ambient", {"Frogs.wav"}, {SoundKind::kVoice, 11025, 1, WavFormat::kPcm8})) ||
      !add(WriteSounds("data\\sounds\\ambient", {"wind_high.wav", "wind_low.wav"}, {SoundKind::kWind, 22050, 2, WavFormat::kPcm16})))
    return -1;
  // The music: the menu's, the credits' and the mission tracks.
  if (!add(GenerateMusic())) return -1;
  return written;
}
