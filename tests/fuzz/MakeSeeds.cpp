// fuzz_seeds DEMO_ARCHIVE RUN_DIR OUT: writes OUT/<harness>/ with the starting inputs of each fuzz
// harness: files of the demo archive and of the program directory, the test fixtures, and small
// files from the project's own writers. A harness whose input starts with a selector byte gets it
// in front of each file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CabWriter.h"
#include "FuzzSupport.h"
#include "NetFuzzPair.h"
#include "PageShapeSeeds.h"
#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "core/RegistryKey.h"
#include "editor/EditorSaveDialog.h"
#include "editor/MapEditor.h"
#include "installer/DesktopEntry.h"
#include "installer/Payload.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "lobbyplugin/LobbySetupMessages.h"
#include "net/FileTransfer.h"
#include "platform/hwgc/Protocol.h"
#include "platform/audio/VoiceCodec.h"
#include "platform/ini/Profile.h"
#include "platform/jpeg/JpegDib.h"
#include "platform/registry/Registry.h"
#include "platform/tessera/FrameReader.h"
#include "platform/tessera/OutStream.h"
#include "platform/video/VideoClip.h"
#include "render/CrDevice.h"
#include "render/FxtFile.h"
#include "render/ImageFile.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/SaveFiles.h"
#include "scenario/SpawnPoints.h"
#include "screens/GameView.h"
#include "services/ChunkFileWriter.h"
#include "services/DefGrammar.h"
#include "services/FileLibrary.h"
#include "services/LzssCodec.h"
#include "support/GameMessageSamples.h"
#include "support/ImageSamples.h"
#include "platform/net/IcmpEcho.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

std::string gOut;
std::map<std::string, int> gCount;

void Seed(const std::string& harness, const Bytes& bytes, int selector = -1) {
  Bytes data;
  if (selector >= 0) data.push_back(uint8_t(selector));
  data.insert(data.end(), bytes.begin(), bytes.end());
  const fs::path dir = fs::path(gOut) / harness;
  fs::create_directories(dir);
  char name[32];
  std::snprintf(name, sizeof name, "seed%03d", gCount[harness]++);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
}

Bytes HostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Which archive entries seed which harness: the first `limit` matches in archive order.
struct Rule {
  const char* harness;
  const char* pattern;  // on the game path, ignoring case
  int selector;
  int limit;
};

const Rule kRules[] = {
    {"chunk_file", R"(data\\units\\demo_tank\\.*\.(msh|ani))", -1, 8},
    {"mesh", R"(data\\(units\\demo_tank|buildings\\demo_factory)\\.*\.msh)", -1, 12},
    {"anim", R"(data\\units\\demo_tank\\.*\.ani)", -1, 2},
    {"emitter", R"(data\\(units\\demo_tank\\fire_engine|buildings\\demo_factory\\smoke_chimney)\.msh)", -1, 4},
    {"game_constants", R"(data\\game\\GameConstants\.def)", -1, 1},
    {"text_file", R"(data\\texts\\.*\.eng)", -1, 4},
    {"code_page", R"(data\\texts\\.*\.eng)", -1, 4},
    {"credits", R"(data\\texts\\credits\.[eg])", -1, 2},
    {"tga", R"(data\\(objects\\marker\\marker|units\\nashorn\\proj|textures\\lensflare\\glow)\.tga)", -1, 4},
    {"textures", R"(data\\(objects\\marker\\marker|textures\\lensflare\\glow)\.tga)", -1, 4},
    {"font", R"(data\\layout\\fonts\\normal\.inf)", 0, 1},
    {"font", R"(data\\layout\\fonts\\normal\.tga)", 1, 1},
    {"lens_flares", R"(data\\textures\\lensflare\\def)", -1, 1},
    {"cluster", R"(data\\isles\\demo\\xcl.*)", -1, 6},
    {"tile_lists", R"(data\\tiles\\default\\__vorlig_tiles__)", 0, 1},
    {"tile_lists", R"(data\\tiles\\default\\__textures__)", 1, 1},
    {"tile_lists", R"(data\\atiles\\default\\__vorlig_tiles__)", 2, 1},
    {"tile_lists", R"(data\\atiles\\default\\__textures__)", 3, 1},
    {"unit_template", R"(data\\units\\nashorn\\def)", -1, 1},
    {"unit_template", R"(data\\units\\[^\\]*\\def)", -1, 12},
    {"def_file", R"(data\\units\\[^\\]*\\def)", kDefGrammarTemplate, 4},
    {"footprint", R"(data\\(units|buildings)\\[^\\]*\\proj\.tga)", -1, 6},
    {"weapon", R"(data\\weapons\\[^\\]*\\def)", -1, 12},
    {"def_file", R"(data\\weapons\\[^\\]*\\def)", kDefGrammarWeapon, 4},
    {"voice_list", R"(data\\sounds\\units\\lists\\[^\\]*_units\.txt)", 1, 4},
    {"voice_list", R"(data\\sounds\\units\\lists\\[^\\_]*\.txt)", 0, 4},
    {"cursor_set", R"(data\\layout\\cursors\\default\\res)", -1, 1},
    {"def_file", R"(data\\layout\\cursors\\default\\res)", kDefGrammarCursor, 1},
    {"cursor_file", R"(.*\.cur)", -1, 8},
    {"cursor_set", R"(data\\layout\\cursors\\white\\res)", -1, 1},
    {"main_menu", R"(data\\game\\def)", -1, 1},
    {"camera_fx", R"(data\\camfx\\.*\.cfx)", -1, 3},
    {"def_file", R"(data\\camfx\\.*\.cfx)", kDefGrammarCameraFx, 3},
    {"def_file", R"(data\\game\\def)", kDefGrammarMenu, 1},
    {"mission_res", R"(data\\scenarios\\demo\\m1\\res)", 0, 1},
    {"mission_res", R"(data\\scenarios\\demo\\m1\\sounds)", 1, 1},
    {"mission_res", R"(data\\scenarios\\demo\\m1\\briefing\.def)", 2, 1},
    {"mission_res", R"(data\\scenarios\\demo\\m1\\mission\.def)", 3, 1},
    {"mission_res", R"(data\\scenarios\\demo\\m1\\snd_cache\\snd.*)", 6, 1},
    {"events", R"(data\\scenarios\\demo\\m1\\events)", 0, 1},
    {"events", R"(data\\scenarios\\demo\\m1\\goals\.def)", 1, 1},
    {"scenario_script", R"(data\\scenarios\\demo\\def)", -1, 1},
    {"sprite_layout", R"(data\\layout\\skins\\keswin\\(numbers|timer_.*|bottombar|sidebar)\.def)", -1, 5},
    {"skin_colors", R"(data\\layout\\skins\\keswin\\colors\.def)", -1, 1},
    {"colour_template", R"(data\\editor\\templates\\coloring\\.*\.tpl)", -1, 4},
    // Every format of the demo sounds: 16-bit mono, 8-bit mono, 16-bit stereo, 8-bit stereo,
    // ADPCM mono and stereo.
    {"wav", R"(data\\sounds\\(_effects\\(m_in|net_message|mission_experienceup)|voice\\c00[1]|voice\\c027|explosions\\03se_detect_01|shots\\before_shot)\.wav)", -1, 8},
    {"wav", R"(data\\briefings\\sounds\\m1_brief\.wav)", -1, 1},
};

// The grammar of each fixture under tests/fixtures/defgrammar.
const std::pair<const char*, DefGrammarId> kGrammarFixtures[] = {
    {"scenario_script", kDefGrammarScenarioScript}, {"scenario_resource", kDefGrammarScenarioResource},
    {"saved_object", kDefGrammarSavedObject},       {"template", kDefGrammarTemplate},
    {"cursor", kDefGrammarCursor},                  {"mission_resource", kDefGrammarMissionResource},
    {"event", kDefGrammarEvent},                    {"sound", kDefGrammarSound},
    {"weapon", kDefGrammarWeapon},                  {"menu", kDefGrammarMenu},
    {"camera_fx", kDefGrammarCameraFx},             {"script_state", kDefGrammarScriptState},
    {"weather", kDefGrammarWeather},                {"user_paths", kDefGrammarUserPaths},
};

void FromArchive(const std::string& archive) {
  FileLibrary& lib = theFileLibrary();
  if (lib.MountHostFile(archive.c_str(), 0) != 1) {
    std::fprintf(stderr, "fuzz_seeds: cannot mount %s\n", archive.c_str());
    std::exit(1);
  }
  std::vector<std::regex> patterns;
  for (const Rule& r : kRules) patterns.emplace_back(r.pattern, std::regex::icase | std::regex::ECMAScript);
  std::vector<int> taken(std::size(kRules));
  std::vector<std::string> archived;
  for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
    for (size_t i = 0; i < std::size(kRules); ++i) {
      if (taken[i] >= kRules[i].limit || !std::regex_match(e.path, patterns[i])) continue;
      Bytes bytes;
      if (!lib.ReadWholeFile(e.path.c_str(), &bytes)) continue;
      Seed(kRules[i].harness, bytes, kRules[i].selector);
      ++taken[i];
    }
    // The start of each music track: whole ones would make every run of the harness slow.
    static const std::regex kMusic(R"(data\\music\\.*\.mp3)", std::regex::icase);
    if (std::regex_match(e.path, kMusic)) {
      Bytes bytes;
      if (lib.ReadWholeFile(e.path.c_str(), &bytes)) {
        if (bytes.size() > 16384) bytes.resize(16384);
        Seed("mp3_stream", bytes);
      }
    }
    // The demo cutscene, whole.
    static const std::regex kClip(R"(data\\cutscenes\\.*\.bik)", std::regex::icase);
    if (std::regex_match(e.path, kClip)) {
      Bytes bytes;
      if (lib.ReadWholeFile(e.path.c_str(), &bytes)) Seed("video", bytes);
    }
    // Small archives of a few demo files, one per packing method, and LZSS streams of them.
    if (archived.size() < 6 && e.path.find("\\demo_tank\\") != std::string::npos) archived.push_back(e.path);
  }
  for (size_t i = 0; i < std::size(kRules); ++i)
    if (taken[i] == 0) std::fprintf(stderr, "fuzz_seeds: nothing matches %s for %s\n", kRules[i].pattern, kRules[i].harness);

  const fs::path tree = fs::path(fuzz::ProgramDir()) / "tree";
  LzssCodec codec;
  for (const std::string& path : archived) {
    Bytes bytes;
    lib.ReadWholeFile(path.c_str(), &bytes);
    if (bytes.size() > 8192) bytes.resize(8192);
    std::string host = path;
    for (char& c : host)
      if (c == '\\') c = '/';
    fs::create_directories((tree / host).parent_path());
    std::ofstream(tree / host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    Bytes packed(size_t(LzssCodec::MaxEncodedSize(int(bytes.size()))));
    packed.resize(size_t(codec.EncodeBuffer(packed.data(), bytes.data(), int(bytes.size()))));
    Seed("lzss", packed);
  }
  lib.UnmountAll();
  const int kFlags[] = {0, FileLibrary::kRootMethod1, FileLibrary::kRootMethod2, FileLibrary::kRootMethod3};
  for (int flags : kFlags) {
    FileLibrary builder;
    builder.AddRoot(tree.c_str(), flags);
    const std::string out = (fs::path(fuzz::ProgramDir()) / "s.fs").string();
    if (builder.BuildLibrary(out.c_str(), 0, nullptr, 0, 4096) == 0) Seed("archive", HostFile(out));
  }
}

void FromRunDir(const std::string& runDir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(runDir) / "data" / "map_desc", ec))
    if (e.is_regular_file()) Seed("map_entry", HostFile(e.path()));
  for (const auto& e : fs::directory_iterator(fs::path(runDir) / "data" / "fractals", ec))
    if (e.is_regular_file()) Seed("fractal", HostFile(e.path()));
  for (const auto& e : fs::directory_iterator(fs::path(runDir) / "data" / "slideshow", ec))
    if (e.is_regular_file()) Seed("jpeg", HostFile(e.path()));
}

// Small pictures and clips from the project's own writers: grey and colour JPEG files with and
// without a density, a clip with sound and a silent one-frame clip.
void ForPicturesAndClips() {
  const int kW = 24, kH = 16;
  Bytes grey(size_t(kW) * kH), colour(size_t(kW) * kH * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = uint8_t(i * 13);
  Bytes jpeg;
  if (pjpeg::WriteJpeg(grey.data(), kW, kH, 1, 80, 0, 1, 1, &jpeg)) Seed("jpeg", jpeg);
  if (pjpeg::WriteJpeg(colour.data(), kW, kH, 3, 80, 2, 28, 28, &jpeg)) Seed("jpeg", jpeg);
  pvideo::ClipSpec spec;
  spec.width = 32;
  spec.height = 24;
  spec.frames = 3;
  spec.audioRate = 8000;
  spec.drawFrame = [](int frame, int w, int h, uint8_t* rgb, void*) {
    for (int i = 0; i < w * h * 3; ++i) rgb[i] = uint8_t(i + frame * 40);
  };
  spec.makeSound = [](int64_t first, int count, int, int16_t* out, void*) {
    for (int i = 0; i < count; ++i) out[i] = int16_t((first + i) % 20 < 10 ? 4000 : -4000);
  };
  Bytes clip;
  if (pvideo::EncodeClip(spec, &clip, nullptr)) Seed("video", clip);
  spec.frames = 1;
  spec.audioRate = 0;
  if (pvideo::EncodeClip(spec, &clip, nullptr)) Seed("video", clip);
}

void FromFixtures() {
  const fs::path defs = fs::path(KORV_FIXTURES_DIR) / "defgrammar";
  for (const auto& [name, grammar] : kGrammarFixtures) {
    const Bytes text = HostFile(defs / (std::string(name) + ".def"));
    Seed("def_file", text, grammar);
    if (grammar == kDefGrammarWeather) {
      Seed("weather", text, 0);
      Seed("weather", text, 1);
    }
  }
  Seed("object_blocks", HostFile(fs::path(KORV_FIXTURES_DIR) / "objects" / "demo_isle.p00"));
  Seed("profile_file", HostFile(fs::path(KORV_FIXTURES_DIR) / "lobbyplugin" / "savegame.ini"));
  {
    // An economy headquarters with its creator lists and requests.
    const std::string hq =
        "object2 \"economy_hq\" 0x00000003 {\n\tposition 1100 36 2100;\n\thealh 1000;\n"
        "\tehq_data 0x00000002 12.500000 0x00000002 1.000000 10.000000;\n\tfree_creator_id 0x00000004;\n"
        "\tworking_creator_id 0x00000005;\n"
        "\tcrq_data 0x00000001 0x00000000 0x00000007 0x000000ff 0x00000001;\n}\n";
    Seed("object_blocks", Bytes(hq.begin(), hq.end()));
    // Two carriers whose "transp_id" lines name each other, and a unit in one of them.
    const std::string loop =
        "object2 \"xodom\" 0x00000011 {\n\tposition 1100 36 2100;\n\ttransp_id 0x00000012;\n}\n"
        "object2 \"xodom\" 0x00000012 {\n\tposition 1100 36 2100;\n\ttransp_id 0x00000011;\n}\n"
        "object2 \"buggy\" 0x00000013 {\n\tposition 1100 36 2100;\n\ttransp_id 0x00000011;\n}\n";
    Seed("object_blocks", Bytes(loop.begin(), loop.end()));
  }
  Seed("player_files", HostFile(fs::path(KORV_FIXTURES_DIR) / "objects" / "demo_isle.p00"));
  for (const char* file : {"player0", "player1", "player11"})
    Seed("player_files", HostFile(fs::path(KORV_FIXTURES_DIR) / ".." / ".." / "data-src" / "data" / "isles" / "demo" / file));
}

const char kEventFlagsSeed[] =
    "resource {\n\tevent_flags 0x00 0x00000001;\n\tevent_actcond_flags 0x00 0x00000001 0x00000000;\n"
    "\tevent_stcond_flags 0x00 0x00000000 0x00000000;\n\tevent_cond_count 0x00 0x01 0x01 2.000000;\n\n"
    "\tevent_flags 0x01 0x00000000;\n"
    "\tevent_stcond_flags 0x01 0x00000001 0x00000000;\n\n}\n";

void FromWriters() {
  {
    // The small save files, each behind its selector byte.
    fuzz::WriteFile("save/work/keep", std::string());
    if (WriteGenericDataFile("save\\work\\generic_data", GenericData{"demo", "m1", 12.5f, 3600, -1}) == 0)
      Seed("save_files", fuzz::ReadFile("save/work/generic_data"), 0);
    Seed("save_files", Bytes{0x01, 0x01, 0, 0, 0x02, 0x01, 0, 0}, 1);
    Bytes camera(21, 0);
    camera[0] = 1;
    camera[8] = 0x44;  // height 512
    Seed("save_files", camera, 2);
    const std::string tai = "1 1200 35 -80";
    Seed("save_files", Bytes(tai.begin(), tai.end()), 3);
  }
  // Two user paths, an empty group and a group index past the table.
  {
    const std::string t("path_group_list {\n\tgroup;\n\tgroup 0x10 0x11;\n}\n\nuser_paths {\n"
                                       "\tpath {\n\t\tpoint 100.0000 200.0000 24.0000 0x81 0xffffffff;\n"
                                       "\t\tpoint 300.5000 200.0000 24.0000 0x82 0xffffffff;\n\t\tgroups 0x0 0x1 0x9;\n"
                                       "\t\trgroups;\n\t}\n\tpath {\n\t\tpoint 1e9 0 24 0 0;\n\t\tgroups;\n\t}\n}\n\n");
    Seed("user_paths", Bytes(t.begin(), t.end()));
  }
  {
    // The stocks of two computer players, one of them with the largest stock a float holds.
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int p = 0; p < players.count; ++p) players.records[p].Reset();
    players.local_player = 0;
    players.records[1].control = PLAYER_COMPUTER;
    players.records[4].control = PLAYER_COMPUTER;
    players.records[1].resources[RES_STEEL] = 1234.5f;
    players.records[4].resources[RES_WATER] = 3.4028235e38f;
    fuzz::WriteFile("save/work/keep", std::string());
    if (SavePlayerStocks("save\\work", false) == 0) Seed("player_stocks", fuzz::ReadFile("save/work/player_stocks.def"));
    for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  }
  {
    // A water spawn point as the saver writes it, and a land one with a saved timer.
    SpawnPoint water;
    water.units = {"lightinfantry", "heavyinfantry", "buggy"};
    water.count_base = 2;
    water.count_limit = 6;
    const std::string w = FormatSpawnPoint(water);
    Seed("spawn_point", Bytes(w.begin(), w.end()));
    SpawnPoint land;
    land.ground = 1;
    land.owner = 3;
    land.remaining = 12.5f;
    land.interval_range = 0.0f;
    land.units = {"demo_tank"};
    const std::string l = FormatSpawnPoint(land);
    Seed("spawn_point", Bytes(l.begin(), l.end()));
  }
  {
    // A tubes net with crossings, an overlap and a long stretch.
    TubesNet net(nullptr);
    net.LaySegment(0, 0, 20, 3, nullptr, nullptr);
    net.LaySegment(4, 6, 4, 0, nullptr, nullptr);
    net.LaySegment(0, 4, 4, 0, nullptr, nullptr);
    fuzz::WriteFile("save/work/keep", std::string());
    if (net.SavePaths(0) == 0) {
      Seed("tubes_net", fuzz::ReadFile("save/work/eaipaths0"));
      // The same file of another version, which the reader passes over.
      auto other = fuzz::ReadFile("save/work/eaipaths0");
      if (other.size() > 10) {
        other[10] = 2;
        Seed("tubes_net", other);
      }
    }
  }
  {
    // Script positions of the harness's script: inside the cond's switch, and at the end.
    const std::string inside = "state {\n\tscenario \"f\";\n\tcur_command 5;\n\tstack 6\n 7\n;\n\texec 1;\n"
                               "\tstrings \"a\" \"b\";\n}";
    const std::string end = "state {\n\tscenario \"f\";\n\tcur_command 7;\n\tstack;\n\texec 0;\n\tstrings;\n}";
    Seed("scenario_pos", Bytes(inside.begin(), inside.end()));
    Seed("scenario_pos", Bytes(end.begin(), end.end()));
  }
  {
    // A saved camera with every field set.
    theGameView().PlaceCamera(Vec3{-1500.5f, 420.0f, 2200.25f});
    theGameView().yaw = 3.5f;
    theGameView().pitch = -0.75f;
    theMapEditor().dayTime = 6000.0f;
    if (theMapEditor().SaveStateFile() == 0) Seed("state_file", fuzz::ReadFile("save/work/state.bin"));
  }
  for (int type : {kImageSbi, kImagePpm, kImage3df, kImageRgt, kImageTga, kImageSrle})
    Seed("image_file", testsupport::SampleImage(type));
  for (int bits : {8, 24, 32}) {
    Seed("tga", testsupport::SampleTga(bits, 8, 8));
    Seed("textures", testsupport::SampleTga(bits, 16, 8));
  }
  std::vector<uint32_t> argb(32 * 16);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint32_t(i * 0x01030507u) | (i % 3 ? 0xFF000000u : 0);
  Bytes fxt;
  Fxt1EncodeCxet(32, 16, argb.data(), &fxt);
  Seed("fxt", fxt);

  // An event state file for the harness's two events.
  Seed("events",
       Bytes(std::begin(kEventFlagsSeed), std::end(kEventFlagsSeed) - 1), 2);

  // The device cache the recording device's start-up writes.
  if (fuzz::OpenRecordingDevice()) Seed("device_cache", fuzz::ReadFile("cr_cache.bin"));

  // A registry file with each kind of value.
  preg::SetRegistryDir(fuzz::ProgramDir() + "/registry");
  const char* const kSound = "Software\\Harwick\\Korvane\\Sound";
  preg::CreateKey(preg::Root::CurrentUser, kSettingsKey);
  preg::CreateKey(preg::Root::CurrentUser, kSound);
  preg::SetDword(preg::Root::CurrentUser, kSettingsKey, "RunWindowed", 1);
  preg::SetString(preg::Root::CurrentUser, kSettingsKey, "GraphicsMode", "640x480 \"q\" \\ end\n");
  const uint8_t raw[5] = {0, 0xFF, 7, 0x20, 0x7F};
  preg::SetValue(preg::Root::CurrentUser, kSound, "Blob", preg::kTypeBinary, raw, sizeof raw);
  preg::SetDword(preg::Root::CurrentUser, kSound, "Volume", 0x7FFFFFFF);
  Seed("registry", fuzz::ReadFile("registry/HKCU.reg"));
  preg::SetRegistryDir("");

  Seed("music_volume", Bytes{'6', '5', '.', '5', '\n'});
  {
    // A second of silent MPEG-2 layer III frames (16000 Hz mono), as the sound tests make them.
    Bytes mp3;
    for (int i = 0; i < 28; ++i) {
      const Bytes frame = {0xFF, 0xF3, 0x18, 0xC0};
      mp3.insert(mp3.end(), frame.begin(), frame.end());
      mp3.resize(mp3.size() + 32, 0);
    }
    Seed("mp3_stream", mp3);
  }
  const std::string option = "opt_detail_high\r\n0.5\n";
  Seed("config_line", Bytes(option.begin(), option.end()));
  const std::string lines = "0\n401000\n7fffffffffff\nzz\n";
  Seed("address_list", Bytes(lines.begin(), lines.end()));

  const std::string utf8 = "Stra\xC3\x9F" "e \xE2\x82\xAC 5 \xF0\x9F\x98\x80 \xC5\xA0";
  Seed("code_page", Bytes(utf8.begin(), utf8.end()));

  // A technology tree file with two done nodes, one of them unknown to the harness's tree.
  {
    fuzz::WriteFile("save/work/.keep", std::string());
    ChunkFileWriter w("save\\work", "eaiitm9");
    w.SetType(0xFA00);
    w.SetVersion(0x10000);
    auto u32 = [&](uint32_t id, uint32_t v) {
      const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      w.WriteChunk(id, 4, b);
    };
    u32(0xFA01, 2);
    for (const char* name : {"hq", "ghost"}) {
      u32(0xFA02, 2);
      u32(0xFA03, uint32_t(std::strlen(name)));
      w.WriteChunk(0xFA04, uint32_t(std::strlen(name)), name);
    }
    if (w.Finish() == 0) Seed("tech_tree", fuzz::ReadFile("save/work/eaiitm9"));
  }
  // A tree file of another version, passed over by the reader.
  {
    ChunkFileWriter w("save\\work", "eaiitm8");
    w.SetType(0xFA00);
    w.SetVersion(0x20000);
    const uint8_t one[4] = {1, 0, 0, 0}, kind[4] = {2, 0, 0, 0}, length[4] = {2, 0, 0, 0};
    w.WriteChunk(0xFA01, 4, one);
    w.WriteChunk(0xFA02, 4, kind);
    w.WriteChunk(0xFA03, 4, length);
    w.WriteChunk(0xFA04, 2, "hq");
    if (w.Finish() == 0) Seed("tech_tree", fuzz::ReadFile("save/work/eaiitm8"));
  }

  // Map descriptions as the editor writes them: no isles, two with the code page's upper half,
  // and ten, of which a reader keeps eight.
  Seed("map_description", MakeMapDescriptionFile("m1", "demo", 1, {}));
  Seed("map_description", MakeMapDescriptionFile("Twin Isles", "demo", 3, {"nORTH cape", "S\xC9" "D \x80"}));
  Seed("map_description", MakeMapDescriptionFile(std::string(127, 'm'), "set", 2,
                                                 {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));

  // Saved network games: a length byte, the control file, then net_save (a host's and a client's).
  for (const auto& [control, save] : {std::pair<std::string, std::string>{"-1234\n",
           "8\n1\n4\nCombat\nComputer\n3\n1\nAnna\n0\n1\nBert\nCora\n300\n2\n1\n-17\n99\n"},
       {"7\r\n", "8\r\n0\r\n2\r\nNormal\r\nBert\r\n1\r\n0\r\nAnna\r\n-1\r\n0\r\n2\r\n"}}) {
    Bytes b{uint8_t(control.size())};
    b.insert(b.end(), control.begin(), control.end());
    b.insert(b.end(), save.begin(), save.end());
    Seed("net_save_info", b);
  }
}

// The channel programs' readers: profile files as the tests write them, and received frames and
// streams as the class library writes them.
void ForChannel() {
  for (const std::string ini :
       {std::string("orphan=1\n[HWGC]\r\ntitle = Korvane\r\nlobbyDll=libLobbyKORVC.so\r\nchatPort=8000\r\n"
                    "chatTextFG=ffffff\r\n; note\r\n\r\n[Other]\nkey=\"quoted\"\n[hwgc]\nlate=12abc\n"),
        std::string("[Update]\r\nProcessId=4242\r\nPath=/opt/hwgc\r\nPostExecute=/opt/hwgc/hwgchan home.ini\r\n"),
        std::string("[KORVC]\ncombatMode=1\ntechLevel=2\nmapName=Twin Isles\nsetName=demo\n")})
    Seed("profile_file", Bytes(ini.begin(), ini.end()));
  Tessera::OutStream message;
  message << Tessera::String("alice") << Tessera::String("") << "plain";
  message.streamOut<uint32_t>(2);
  message.streamOut<uint64_t>(7);
  message.streamOut<uint64_t>(8);
  Bytes frames;
  for (uint8_t id : {0, 1, 3}) {
    uint8_t head[5];
    Tessera::FrameReader::header(id, message.size(), head);
    frames.insert(frames.end(), head, head + 5);
    frames.insert(frames.end(), message.bytes().begin(), message.bytes().end());
  }
  Seed("tessera_stream", frames);
  Seed("tessera_stream", message.bytes());

  // The messages of a game room, as its server and clients write them, behind their ids.
  using namespace lobby;
  LobbyRoomSettings room;
  room.gameName = "alice's Game";
  room.mapName = "Skirmish";
  room.mapSetName = "multi";
  room.islandNames = {"North", "South", "East", "West"};
  const LobbyPlayer alice{"alice", 100, "127.0.0.1", 0, 0}, bob{"bob", 200, "127.0.0.2", 1, 3};
  auto setup = [](uint8_t id, auto write) {
    Tessera::OutStream out;
    write(out);
    Seed("setup_messages", out.bytes(), id);
  };
  setup(kWelcome, [](Tessera::OutStream& o) { WriteWelcome(o, LobbyWelcome{false, true, 7}); });
  setup(kLogin, [&](Tessera::OutStream& o) { WriteLoginRequest(o, LobbyLoginRequest{1, "pw", bob}); });
  setup(kLogin, [&](Tessera::OutStream& o) { WriteLoginReply(o, LobbyLoginReply{1, true, room}); });
  room.savedGame = "war1";
  setup(kLogin, [&](Tessera::OutStream& o) { WriteLoginReply(o, LobbyLoginReply{2, true, room}); });
  setup(kLogin, [](Tessera::OutStream& o) { WriteLoginReply(o, LobbyLoginReply{3, false, {}}); });
  setup(kPlayerList, [&](Tessera::OutStream& o) { WritePlayerList(o, {alice, bob}); });
  for (uint8_t id : {kKick, kSetIsland, kSetTeam, kStart, kStartAcknowledged})
    setup(id, [](Tessera::OutStream& o) { o.streamOut<int32_t>(3); });
}

// The channel services' messages: every id as the protocol's writer makes it, and the messages
// that the round-trip test of the channel recorded (RUN_DIR/../test-output/channel/messages, each
// file the id and the payload) when that test has run.
void ForChannelMessages(const std::string& runDir) {
  auto seed = [](const auto& m) {
    Tessera::OutStream out;
    hwgc::Write(out, m);
    Seed("hwgc_messages", out.bytes(), m.id);
  };
  for (uint8_t id = 0x10; id < 0x80; ++id) {
    if (hwgc::IsChatRequest(id) || hwgc::IsChatReply(id)) {
      hwgc::ChatMessage m;
      m.id = id;
      m.job = 7;
      m.ok = true;
      m.room = 2;
      m.text = "alice";
      m.password = "alice-demo";
      m.key = "0123456789abcdef0123456789abcdef";
      m.name = "alice";
      m.number = 0x2A;
      m.rooms = {{1, "Lobby"}, {2, "Korvane"}};
      m.members = {{"alice", 0x2A}, {"bob", 0x12}};
      m.lines = {"<B>bob:</B> hello alice", "<COLOR;ffff00>* <B>alice</B> waves.</COLOR>"};
      seed(m);
    }
    if (hwgc::IsMetaRequest(id) || hwgc::IsMetaReply(id)) {
      hwgc::MetaMessage m;
      m.id = id;
      m.job = 9;
      m.ok = true;
      m.number = 1001;
      m.rights = 0x71;
      m.text = "<B>Welcome</B>\n<COLOR;00ffff>news</COLOR>";
      m.name = "alice";
      m.game = {"bob's Game", "Name: bob's Game\nMap: Twin Isles", "", 3000, 0, 2, 1};
      m.games = {m.game, {"Far Away Isles", "", "far-away.invalid", 3000, -1, 2, 1}};
      m.update = {"ftp://127.0.0.1", "/korvane/", "korvc_setup.exe"};
      seed(m);
    }
  }
  std::error_code ec;
  const fs::path recorded = fs::path(runDir).parent_path() / "test-output" / "channel" / "messages";
  for (const auto& entry : fs::directory_iterator(recorded, ec))
    if (entry.is_regular_file()) Seed("hwgc_messages", HostFile(entry.path()));
}

// Chat and news texts in the client's markup: the cases of the layout test and the demo news text
// (RUN_DIR/../channel/server-seed.ini, as `make data` writes it).
void ForChatMarkup(const std::string& runDir) {
  for (const std::string_view text :
       {"a<<b\n", "x<B>bold</B>y\n", "< + >a< - ;junk>b\n", "<color; ff0000>a</COLOR>b\n", "<X;30;Y;50>a\n",
        "a\r\nb\n", "aaaa bbbb ccc\n", "abcdefghijkl\n", "ab<B\ncd\n", "<Q;COLOR>a\n",
        "<X;99999999999999999999;Y;-9>a\n", "<B>bob:</B> hello alice\n<COLOR;ffff00>* <B>alice</B> waves.</COLOR>\n"})
    Seed("chat_markup", Bytes(text.begin(), text.end()));
  const std::string seed = (fs::path(runDir).parent_path() / "channel" / "server-seed.ini").string();
  std::string news = pini::GetProfileString("Channel", "news", "", seed, pini::kMaxLineBytes);
  for (size_t at = news.find("\\n"); at != std::string::npos; at = news.find("\\n", at)) news.replace(at, 2, "\n");
  if (!news.empty()) Seed("chat_markup", Bytes(news.begin(), news.end()));
}

// Echo replies as the raw and the datagram socket see them, and the web test's requests.
void ForPingAndPages() {
  uint8_t request[pnet::kEchoRequestSize];
  pnet::BuildEchoRequest(0x4242, 0, 900, request);
  request[0] = 0;  // an echo reply
  Bytes raw(20, 0);
  raw[0] = 0x45;
  raw.insert(raw.end(), request, request + sizeof request);
  Seed("icmp_reply", raw, 1);
  Seed("icmp_reply", Bytes(request, request + sizeof request), 0);
  Seed("icmp_reply", Bytes(raw.begin(), raw.begin() + 31), 1);
  for (const char* text : {"GET /home.html?id=724346721ad744e64c27af2dc5239de6&language=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                           "HEAD /forum.html HTTP/1.0\r\n\r\n", "GET / HTTP/1.0\r\n\r\n", "GET /newlogin HTTP/1.0\r\n\r\n",
                           "GET /../server-seed.ini HTTP/1.0\r\n\r\n", "POST /home.html HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc"})
    Seed("http_request", Bytes(text, text + std::strlen(text)));
}

// The HTML window's pages (the channel server's, and shapes that nest, leave tags open or hide them
// in comments and quotes) and its pictures (the smallest of each kind it shows, and one of each
// that states too much).
void ForWebPages() {
  for (const char* page : {"home.html", "forum.html", "rankings.html", "newlogin.html"}) {
    std::ifstream in(std::string(KORV_CHANNEL_PAGES_DIR) + "/" + page, std::ios::binary);
    Seed("page_shape", Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  for (const char* text : fuzzseeds::kPageShapes) Seed("page_shape", Bytes(text, text + std::strlen(text)));
  const auto be32 = [](Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
  };
  for (uint32_t side : {1u, 16000u}) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    be32(png, 13);
    png.insert(png.end(), {'I', 'H', 'D', 'R'});
    be32(png, side);
    be32(png, side);
    png.insert(png.end(), {8, 6, 0, 0, 0});
    be32(png, 0);
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    Seed("picture_size", png);
  }
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x21, 0xF9, 4, 0, 0, 0, 0, 0,
                     0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  Seed("picture_size", gif);
  Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  bmp.resize(70, 0);
  Seed("picture_size", bmp);
}

// The self-update's inputs: the demo mirror's signed manifest (as the build signed it), a manifest
// body alone, the FTP commands of a download, and the client's "Update.ini".
void ForUpdates(const std::string& runDir) {
  const fs::path manifest = fs::path(runDir).parent_path() / "channel-mirror" / ".hwgc-manifest";
  if (fs::exists(manifest)) Seed("mirror_manifest", HostFile(manifest));
  const std::string body =
      "HWGC-MIRROR 1\n69e37713c903e3c63d9d9cafa178d36e1f5c2726c31b35ab663ba525ba42f428 170 mirror-readme.txt\n"
      "f9dc532fc50113186a6fb4ab3e783c38b2cac5f653c921ea70ee77aab172ac6b 647 lib/LobbyKORVC.ini\n";
  Seed("mirror_manifest", Bytes(body.begin(), body.end()));
  for (const char* text : {"USER anonymous\r\nPASS ftp@example.com\r\nPWD\r\nCWD korvane\r\nCWD updates\r\nEPSV\r\nTYPE I\r\n"
                           "SIZE korvc_update_1.exe\r\nRETR korvc_update_1.exe\r\nQUIT\r\n",
                           "USER ftp\nPASS x\nPASV\nREST 10\nRETR /korvane/korvc_setup.exe\nCDUP\nSIZE ../etc/passwd\n"})
    Seed("ftp_command", Bytes(text, text + std::strlen(text)));
  const std::string ini = "[Update]\r\nProcessId=4242\r\nPath=/opt/my games/hwgc\r\n"
                          "PostExecute=\"/opt/my games/hwgc/hwgchan\" LobbyKORVC.ini\r\n";
  Seed("profile_file", Bytes(ini.begin(), ini.end()));
}

// Session datagrams of every kind as a live pair sends them, each behind the selector that hands it
// to its receiver from its sender's address and the state it meets the pair in: the forming ones
// while the session forms, the rest in the established session; and what the peers of a client
// that lost its server send it.
void FromNetSession() {
  using Pair = fuzz::NetFuzzPair;
  Pair pair;
  std::map<uint32_t, int> perKind;
  int state = Pair::kConnecting;
  auto record = pair.net.tap;
  pair.net.tap = [&](const pnet::Address& from, const pnet::Address& to, const uint8_t* d, int n) {
    record(from, to, d, n);
    if (n < kNetHeaderSize || perKind[GetNetU32(d)]++ >= 3) return;
    const bool toServer = to.ip == Pair::ServerIp();
    const int target = to.port == kNetDiscoveryPort ? (toServer ? 1 : 3) : (toServer ? 0 : 2);
    const int source = from.ip == Pair::ServerIp() ? 1 : from.ip == Pair::ClientIp() ? 2 : 0;
    Bytes seed = {uint8_t(state)};
    seed.insert(seed.end(), d, d + n);
    Seed("net_datagram", seed, target | source << 2);
    // A request to join and a scan reply also as a stranger's that carries the value back.
    const uint32_t kind = GetNetU32(d);
    // (a request's checksum is made again over the value: the transport checks it)
    if (kind == NETMSG_CONNECT) Seed("net_datagram", seed, 0x40 | 0x20);
    if (kind == NETMSG_SCANREPLY) Seed("net_datagram", seed, 3 | 0x40);
  };
  if (!pair.Form()) std::fprintf(stderr, "fuzz_seeds: the session pair did not form\n");
  state = Pair::kEstablished;
  for (const char* text : {"seed=7;drop kind=3 p=10;dup kind=3 p=10;reorder kind=3 p=10",
                           "drop kind=1 limit=1;delay kind=1 ms=1500", "cut to=127.0.0.9 skip=4,every=2",
                           "127.12.3.4", "127.0.0.1:6002"})
    Seed("net_faults", Bytes(text, text + std::strlen(text)));
  const uint8_t message[] = {29, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  pair.client->SendData(message, sizeof message, kNetServerSlot);
  pair.client->SendRoomData(message, 8, kNetEveryone);
  pair.server->SendData(message, sizeof message, 0, kNetDriverSender);
  for (int i = 0; i < 5; ++i) pair.Step();
  pair.clock += 1500;  // a silent server gets a ping
  for (int i = 0; i < 5; ++i) pair.Step();
  pair.clientSession->peers[3] = NetPeerEntry{fuzz::NetFuzzPair::ServerIp(), 1};
  pair.serverSession->peers[3] = NetPeerEntry{fuzz::NetFuzzPair::ClientIp(), 2};
  pair.server->SendForceConnect();
  pair.server->SendDisconnectNotice(3, 1);
  pair.client->SendDummy(fuzz::NetFuzzPair::ServerIp());
  uint8_t voice[kNetHeaderSize + 6] = {};
  NetHeader v;
  v.kind = NETMSG_VOICE;
  v.destination = 0;
  v.sender = kNetServerSlot;
  v.length = 6;
  WriteNetHeader(v, voice);
  pair.net.Inject({fuzz::NetFuzzPair::ServerIp(), kNetGamePort}, pair.client->GameAddress(), voice, sizeof voice);
  for (int i = 0; i < 5; ++i) pair.Step();
  pair.server->SendServerLeft();
  pair.client->SendLeave();
  for (int i = 0; i < 5; ++i) pair.Step();
  // A refused request: another session's tag.
  pnet::Stack otherStack(&pair.net);
  otherStack.SetLocalIp(fuzz::NetFuzzPair::StrangerIp());
  otherStack.SetClock([&pair] { return pair.clock; });
  NetSession otherSession(otherStack);
  otherSession.log = [](const char*) {};
  CNetIPClient other(otherSession);
  other.SetSessionTag(5);
  other.Connect(fuzz::NetFuzzPair::ServerIp());
  for (int i = 0; i < 5; ++i) pair.Step();

  // From the first peer ahead of a client that lost its server (the stranger's address): a probe
  // of its own, the answer to the client's probe and its call as the new server, in each state
  // of the lost client; the length and the checksum set by the selector.
  auto fromPeer = [](uint32_t kind, uint32_t id, const Bytes& data) {
    NetHeader h;
    h.kind = kind;
    h.destination = 0;
    h.sender = 1;
    h.id = id;
    Bytes d(kNetHeaderSize);
    WriteNetHeader(h, d.data());
    d.insert(d.end(), data.begin(), data.end());
    return d;
  };
  const uint32_t newServer = Pair::StrangerIp();
  const Bytes address(reinterpret_cast<const uint8_t*>(&newServer), reinterpret_cast<const uint8_t*>(&newServer) + 4);
  for (int lost : {Pair::kProbing, Pair::kWaitingNewServer, Pair::kTakingOver})
    for (const Bytes& d : {fromPeer(NETMSG_PING, 7, {}), fromPeer(NETMSG_ACK, 1, {}),
                           fromPeer(NETMSG_FORCECON, kNetFixedId, address), fromPeer(NETMSG_VOICE, 1, {1, 2, 3})}) {
      Bytes seed = {uint8_t(lost)};
      seed.insert(seed.end(), d.begin(), d.end());
      Seed("net_datagram", seed, 2 | 0x30);
    }
}

// One valid room message of each type 100-113, to a client from the host and to the host from a
// client (selector: bit 0 host, bits 1-3 the sender).
void FromRoomMessages() {
  auto u32 = [](Bytes m, uint32_t v, Bytes tail) {
    m.resize(4, 0);
    for (int i = 0; i < 4; ++i) m.push_back(uint8_t(v >> (8 * i)));
    m.insert(m.end(), tail.begin(), tail.end());
    return m;
  };
  const std::string map = "Skirmish", name = "Newcomer";
  Bytes settings = {104, 0, uint8_t(map.size()), 1, 5, 0, 0, 0, 1, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  settings.insert(settings.end(), map.begin(), map.end());
  Bytes newPlayer = {110, 0, 5, uint8_t(name.size()), 0, 0, 0, 0, 1, 2, 0, 0};
  newPlayer.insert(newPlayer.end(), name.begin(), name.end());
  Bytes start(26, 255);
  start[0] = 107;
  start[1] = 0;
  for (int i = 0; i < 8; ++i) {
    start[2 + i] = uint8_t(i);
    start[10 + i] = uint8_t(i & 1);
    start[18 + i] = uint8_t(i);
  }
  const int toClient = 0;      // from the host (id 0)
  const int toHost = 1 | 4;    // from player 2
  Seed("room_message", u32({100, 0}, 2, {}), toClient);
  Seed("room_message", Bytes{101, 0, 1, 2}, toClient);
  Seed("room_message", Bytes{102, 0, 6}, toHost);
  Seed("room_message", Bytes{103, 0, 9, 0, 'h', 'e', 'l', 'l', 'o', ',', 'a', 'l', 'l'}, toHost);
  Seed("room_message", settings, toClient);
  Seed("room_message", u32({105, 0}, 2, {}), toHost);
  Seed("room_message", Bytes{106, 0}, toHost | 16);
  Seed("room_message", start, toClient);
  Seed("room_message", u32({108, 0}, 100, {1}), toClient);
  Seed("room_message", u32({109, 0, 1, 3}, 4, {}), toClient);
  Seed("room_message", newPlayer, toClient);
  Seed("room_message", Bytes{111, 0, 2, 0, 0xC4, 0x09, 0, 0, 0x5A}, toHost);
  Seed("room_message", u32({112, 0}, 2, {7, 0, 0, 0}), toHost);
  Bytes chunk = {113, 0, 4, 0, 2, 0, 0, 0, 7, 0, 0, 0, 'T', 'G', 'A', 0};
  Seed("room_message", chunk, toClient);
  // The file messages while a logo is being fetched (number 7): a chunk from its owner to the host,
  // one passed on by the host to a client, a client asking the host for it, and the room stepping.
  Bytes owned = {113, 0, 4, 0, 2, 0, 0, 0, 7, 0, 0, 0, 'T', 'G', 'A', 0};
  Seed("room_message", owned, toHost | 32 | 64);
  Seed("room_message", owned, toClient | 32);
  Seed("room_message", u32({112, 0}, 2, {7, 0, 0, 0}), toHost | 32 | 64);
}

// A valid game message of every type 0-38 with a SafeID behind it, from player 1 to a client, and
// the same to the server.
void FromGameMessages() {
  for (int type = 0; type <= 38; ++type) {
    Bytes m = testsupport::SampleGameMessage(type);
    // The world's first entity, where the record starts with an entity id.
    if (m.size() >= 8 && type != 1 && type != 28 && type != 29 && type != 30) PutNetU32(&m[4], 1);
    const uint8_t sid[4] = {uint8_t(type * 8 + 1), 0, 0, 0};
    m.insert(m.end(), sid, sid + 4);
    Seed("game_message", m, 1);
    if (type == 0 || type == 15 || type == 22) Seed("game_message", m, 8 | 2);
    // Inside a running network mission: a client hears its server (player 1), the server its clients.
    if (type == 1 || type == 9 || type == 16 || type == 17 || type == 33) Seed("game_message", m, 16 | 1);
    if (type == 8 || type == 17 || type == 20 || type == 32) Seed("game_message", m, 16 | 8 | 2);
    // Orders: the server's answers and shots to a client, the clients' requests to the server.
    if (type == 2 || type == 3 || type == 5 || type == 11 || type == 12 || type == 36 || type == 37) Seed("game_message", m, 16 | 1);
    if (type == 2 || type == 6 || type == 13 || type == 14) Seed("game_message", m, 16 | 8 | 2);
    // The network save: the server's steps to a client, a client's request, checksum and cancel.
    if (type == 23 || type == 24 || type == 25 || type == 38) Seed("game_message", m, 16 | 1);
    if (type == 26 || type == 27 || type == 38) Seed("game_message", m, 16 | 8 | 2);
  }
  // Carriers, tubes and parameter lists in a running mission, the entities named by their numbers
  // in the harness's world (2 a tank inside carrier 4, 5 a tube centre of player 1).
  auto withSid = [](Bytes m, uint8_t sid) {
    m.insert(m.end(), {sid, 0, 0, 0});
    return m;
  };
  Bytes out = testsupport::SampleGameMessage(19);
  PutNetU32(&out[4], 2);
  PutNetU32(&out[8], 4);
  Seed("game_message", withSid(out, 0x61), 16 | 1);
  Seed("game_message", withSid(out, 0x62), 16 | 8 | 2);
  Bytes enter = testsupport::SampleGameMessage(34);
  PutNetU32(&enter[4], 1);
  PutNetU32(&enter[8], 4);
  Seed("game_message", withSid(enter, 0x63), 16 | 1);
  Seed("game_message", withSid(enter, 0x64), 16 | 8 | 1);
  Bytes change = testsupport::SampleGameMessage(35);
  PutNetU32(&change[4], 2);
  PutNetU32(&change[8], 3);
  PutNetU32(&change[12], 4);
  Seed("game_message", withSid(change, 0x65), 16 | 1);
  Seed("game_message", withSid(change, 0x66), 16 | 8 | 2);
  Bytes request = testsupport::SampleGameMessage(28);
  request[10] = 2;
  Seed("game_message", withSid(request, 0x67), 16 | 8 | 2);
  Bytes created = testsupport::SampleGameMessage(29);
  PutNetU32(&created[12 + 20], 0x10000009u);
  Seed("game_message", withSid(created, 0x68), 16 | 1);
  Bytes params = testsupport::SampleGameMessage(30);
  PutNetU32(&params[12], 5);
  PutNetU32(&params[16], 7);
  PutNetU32(&params[20], 0xF00Fu);
  Seed("game_message", withSid(params, 0x69), 16 | 1);
  params[4] = 2;
  Seed("game_message", withSid(params, 0x6A), 16 | 8 | 2);
  // What the receivers must refuse: a scenario name leaving the game's folders, a weather record
  // past the table, a statistics record of player 8.
  const uint8_t sid[4] = {0x77, 0, 0, 0};
  const std::string outside = "..\\..\\x\\y";
  Bytes names = {1, 0, 0, 0, uint8_t(outside.size()), 0, 0, 0};
  for (char c : outside + "skirmish") names.push_back(uint8_t(c));
  names.insert(names.end(), sid, sid + 4);
  Seed("game_message", names, 16 | 1);
  Bytes weather = testsupport::SampleGameMessage(16);
  weather[24] = 7;
  weather.insert(weather.end(), sid, sid + 4);
  Seed("game_message", weather, 16 | 1);
  Bytes statistics = testsupport::SampleGameMessage(20);
  statistics[84] = 8;
  statistics.insert(statistics.end(), sid, sid + 4);
  Seed("game_message", statistics, 16 | 8 | 2);
}

// The menu's option files as the widgets write them, a stored skin, and camera records.
void ForScreens() {
  auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
  Seed("menu_options", text("c_off\n"), 0);
  Seed("menu_options", text("73.5"), 1);
  Seed("menu_options", text("Player One\n"), 2);
  Seed("menu_options", text("keswin"), 3);
  Seed("menu_options", text("..\\..\\etc"), 3);
  Bytes records;
  for (int i = 0; i < 3; ++i) {
    const float r[8] = {100.0f + float(i), 300.0f, -50.0f, 0.7f, 1.5f, 0.0f, 0.04f * float(i), 0.04f * float(i)};
    const auto* b = reinterpret_cast<const uint8_t*>(r);
    records.insert(records.end(), b, b + sizeof r);
  }
  Seed("camera_record", records, 0);
  Seed("camera_record", Bytes(records.begin(), records.end() - 5), 1);
  // Slot titles as the saves write them, and player names as the multiplayer pages store them.
  Seed("slot_title", text("Demo mission {g}{q22}{p}00:12"));
  Seed("slot_title", text("Demo mission [1] {g}{q22}{p}01:01\r\nleft over"));
  Seed("slot_title", Bytes(300, 'x'));
  Seed("player_name", Bytes{'T', 'e', 's', 't', 'e', 'r', 0});
  Seed("player_name", text("12345678abc"));
  Seed("player_name", Bytes(100, 'n'));
}

}  // namespace

// The installer's readers: payloads (stored and MSZIP, one to three folders), a library with a
// version note, desktop entries, and the demo setup.inf with broken variants.
void ForInstaller() {
  for (cabw::Compression compression : {cabw::Compression::Stored, cabw::Compression::Mszip}) {
    for (int folders = 1; folders <= 3; ++folders) {
      std::vector<cabw::CabFolder> cab(static_cast<size_t>(folders));
      for (int f = 0; f < folders; ++f) {
        cabw::CabFile file;
        file.name = f == 0 ? "setup.inf" : "file" + std::to_string(f);
        const std::string text = f == 0 ? "[file1]\nDestFolder=%InstallDir%\\\n" : std::string(size_t(40 * f), char('a' + f));
        file.data.assign(text.begin(), text.end());
        file.attributes = uint16_t(f == 2 ? 0x21 : 0x20);
        cab[size_t(f)].files.push_back(file);
      }
      Bytes bytes;
      std::string error;
      if (cabw::BuildCabinet(cab, compression, &bytes, &error)) Seed("payload_cabinet", installer::PayloadBytes({}, bytes));
    }
  }
  Seed("version_note", HostFile(KORV_VERSION_SEED));
  for (const std::string& entry :
       {std::string("[Desktop Entry]\nType=Application\nName=Harwick Game Channel\nExec=/opt/hwgc/hwgchan\nPath=/opt/hwgc\n"),
        std::string("# kept\n[Desktop Entry]\r\nName=Old\r\nExec=\"/opt/with space/hwgchan\" --flag %%u\r\nX-Extra=1\r\n"
                    "[Desktop Action New]\nExec=other\n"),
        std::string("[Other]\nExec=x\n")})
    Seed("desktop_entry", Bytes(entry.begin(), entry.end()));
  const Bytes inf = HostFile(KORV_DEMO_SETUP_INF);
  Seed("profile_file", inf);
  Seed("profile_file", Bytes(inf.begin(), inf.begin() + long(inf.size() / 2)));  // cut in the middle
  std::string broken(inf.begin(), inf.end());
  for (size_t at = broken.find(']'); at != std::string::npos; at = broken.find(']', at + 1)) broken[at] = ' ';
  Seed("profile_file", Bytes(broken.begin(), broken.end()));  // no section closes
  std::string noEquals(inf.begin(), inf.end());
  for (char& c : noEquals)
    if (c == '=') c = ':';
  Seed("profile_file", Bytes(noEquals.begin(), noEquals.end()));
}

// Voice datagrams of a tone as the codec makes them: a client's speech to the server (selector 1,
// the server as player 0) and the server's stream to a client (selector 2, the client as player 1).
void FromVoiceCodec() {
  paudio::VoiceEncoder enc;
  if (!enc.Open(nullptr)) return;
  for (int side = 0; side < 2; ++side) {
    Bytes seed;
    for (int f = 0; f < 12; ++f) {
      int16_t pcm[paudio::kVoiceFrameSamples];
      for (int i = 0; i < paudio::kVoiceFrameSamples; ++i)
        pcm[i] = int16_t(6000 * std::sin(2 * 3.14159265 * (side ? 500 : 300) * (f * paudio::kVoiceFrameSamples + i) / 8000.0));
      uint8_t packet[paudio::kVoiceMaxPacket];
      const int len = enc.Encode(pcm, packet);
      NetHeader h;
      h.kind = NETMSG_VOICE;
      h.sender = uint8_t(side ? kNetServerSlot : 1 + f % 3);
      h.destination = uint8_t(side ? 1 : 0);
      h.id = uint32_t(f);
      h.length = uint16_t(len);
      uint8_t d[kNetHeaderSize + paudio::kVoiceMaxPacket];
      WriteNetHeader(h, d);
      std::memcpy(d + kNetHeaderSize, packet, size_t(len));
      seed.push_back(uint8_t(kNetHeaderSize + len));
      seed.insert(seed.end(), d, d + kNetHeaderSize + len);
    }
    Seed("voice_packet", seed, side ? 2 : 1);
  }
}

// The logo transfer's messages as peers send them, in the harness's records (control byte with the
// sender, u16 length, message): a host taking slot 1 and asked for logos, a client (own id 2)
// taking slot 1 from the host and asked for its own.
void ForFileTransfer() {
  auto record = [](Bytes* seed, int control, const uint8_t* m, int n) {
    seed->push_back(uint8_t(control));
    seed->push_back(uint8_t(n));
    seed->push_back(uint8_t(n >> 8));
    seed->insert(seed->end(), m, m + n);
  };
  uint8_t m[FileChunkRecord::kHeader + FileChunkRecord::kMaxData];
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 5);
  for (int side = 0; side < 2; ++side) {
    const int from = side == 0 ? 1 : 0;
    Bytes seed;
    for (int part : {1000, 1000}) record(&seed, from, m, WriteFileChunk(m, 1, 0x101, data.data(), part));
    WriteFileAck(m, side == 0 ? 0 : 2, 7);
    record(&seed, side == 0 ? 3 : 0, m, FileAckRecord::kSize);
    record(&seed, 0x80 | 7 << 3, m, 0);  // frames go by
    record(&seed, 0x80 | 1 << 3 | 1, m, 0);  // player 1 leaves
    Seed("file_transfer", seed, side == 0 ? 1 : 2);
  }
  // A chunk past the expected size, and an acknowledgement for a slot outside the players.
  Bytes bad;
  record(&bad, 2, m, WriteFileChunk(m, 2, 0x102, data.data(), 1000));
  record(&bad, 2, m, WriteFileChunk(m, 2, 0x102, data.data(), 1000));
  record(&bad, 2, m, WriteFileChunk(m, 2, 0x102, data.data(), 1000));
  WriteFileAck(m, 0, 1);
  m[4] = 9;
  record(&bad, 4, m, FileAckRecord::kSize);
  Seed("file_transfer", bad, 1);
}

// The lobby link: netgame.ini as the plug-in's writer makes it for a host, a guest and a resumed
// game (as the lobby link's tests read them), and the lobby's notifications from the lobby and from
// a stranger, whole and cut short.
void ForLobbyLink() {
  for (int own : {0, 2, 1}) {
    lobby::NetGameIniInput in;
    lobby::LobbyRoomSettings& s = in.settings;
    s.gameName = "Evening";
    s.mapName = "Skirmish";
    s.mapSetName = own == 1 ? "Saved Game" : "multi";
    s.savedGame = own == 1 ? "friday" : "";
    s.combatMode = own == 2 ? 1 : 0;
    s.techLevel = own;
    s.maxPlayers = 4;
    s.turnTime = own * 5;
    s.gameSpeed = 2;
    s.unitLimit = 80;
    for (int i = 0; i < 3; ++i)
      in.players.push_back({"player" + std::to_string(i), 1000 + i, "127.0.77." + std::to_string(i == own ? 2 : 10 + i),
                            i % 2, i});
    in.localUserId = 1000 + own;
    in.host = own == 0;
    std::string text;
    if (!lobby::FormatNetGameIni(in, &text)) continue;
    if (own == 2) text += "ParameterCount=3\r\nParameter=4,-2,7\r\n";
    Seed("netgame_ini", Bytes(text.begin(), text.end()));
  }
  for (int selector : {1, 0}) {
    Bytes probe(24, 0);
    probe[0] = 2;
    probe[2] = 3;
    Seed("lobby_datagram", probe, selector);
    probe[0] = 0;
    probe[2] = 7;
    Seed("lobby_datagram", probe, selector);
    Seed("lobby_datagram", Bytes(probe.begin(), probe.begin() + 23), selector);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seeds DEMO_ARCHIVE RUN_DIR OUT\n");
    return 2;
  }
  gOut = argv[3];
  fs::remove_all(gOut);
  FromArchive(argv[1]);
  FromRunDir(argv[2]);
  FromFixtures();
  FromWriters();
  ForChannel();
  ForChannelMessages(argv[2]);
  ForChatMarkup(argv[2]);
  ForPingAndPages();
  ForWebPages();
  ForUpdates(argv[2]);
  FromNetSession();
  FromVoiceCodec();
  ForFileTransfer();
  FromGameMessages();
  FromRoomMessages();
  ForInstaller();
  ForScreens();
  ForPicturesAndClips();
  ForLobbyLink();
  for (const auto& [harness, n] : gCount) std::printf("%-16s %d seeds\n", harness.c_str(), n);
  return 0;
}
