// The fourteen grammars of the definition-file language. Keyword letters and positions are part of
// the file formats (loaders match by index, writers emit by index): never reorder or "fix" them.
// Parameters: S string, N number, "x5" five of the previous, "S..." / "N..." lists, "any" for
// expressions, "-" none. Parents: the blocks the keyword may stand in; null for top level only.
#include "services/DefGrammar.h"

namespace {
// Scenario script
const DefKeywordEntry kScenarioScriptBlocks[] = {
    {"scenario", "S", nullptr},  // 0
    {"cond", "any", "scenario cond case default"},  // 1
    {"switch", "-", "scenario cond case default"},  // 2
    {"case", "any", "switch"},  // 3
    {"default", "-", "switch"},  // 4
    {nullptr, nullptr, nullptr}};
// The commands here share one parent list, which leaves out switch: a switch block may hold only
// case and default blocks, and a command has to stand inside one of those. As a mask the list is
// bits 0, 1, 3 and 4, or 1 + 2 + 8 + 16 = 27. The cond and switch blocks use the same list, so a
// case can contain a further switch, and conditions can nest in each other without a limit set by
// the grammar itself.
const DefKeywordEntry kScenarioScriptCommands[] = {
    {"play", "S", "scenario cond case default"},  // 0
    {"set", "S", "scenario cond case default"},  // 1
    {"map", "S", "scenario cond case default"},  // 2
    {"set_skin", "S", "scenario cond case default"},  // 3
    {nullptr, nullptr, nullptr}};

// Scenario resources
const DefKeywordEntry kScenarioResourceBlocks[] = {
    {"resource", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// The signature "S N" compiles to two parameters whose order counts: the string first, then the
// number. The mission resource grammar also has a block called resource, but with a different
// command list. The two do not mix because each grammar is compiled into its own keyword table, so
// the same text can be accepted or refused depending on which grammar was selected before parsing.
const DefKeywordEntry kScenarioResourceCommands[] = {
    {"icon_texture", "S N", "resource"},  // 0
    {nullptr, nullptr, nullptr}};

// Saved objects
const DefKeywordEntry kSavedObjectBlocks[] = {
    {"object", "S", nullptr},  // 0
    {"object2", "S N", nullptr},  // 1
    {"player", "-", nullptr},  // 2
    {nullptr, nullptr, nullptr}};
// Two groups share this table and one index sequence: commands for player (block bit 2, mask 4)
// and commands for "object object2" (mask 1 + 2 = 3). Both object blocks accept the same commands
// and differ only in their own parameters, where object2 takes a number after the string. Names
// are compared byte for byte, so healh has to be spelled in a file exactly as it is here.
// building_data demands exactly 32 numbers, while building_data2 is a number list whose length the
// grammar leaves open, so code reading it has to look at the actual count.
const DefKeywordEntry kSavedObjectCommands[] = {
    {"control", "S", "player"},  // 0
    {"player_name", "S", "player"},  // 1
    {"iq", "N", "player"},  // 2
    {"resources", "N x5", "player"},  // 3
    {"color", "N", "player"},  // 4
    {"event_name", "S", "object object2"},  // 5
    {"healh", "N", "object object2"},  // 6
    {"upgrade", "N", "object object2"},  // 7
    {"level", "N", "object object2"},  // 8
    {"name", "S", "object object2"},  // 9
    {"position", "N N N", "object object2"},  // 10
    {"direction", "N", "object object2"},  // 11
    {"ai_script", "S", "object object2"},  // 12
    {"ai_order", "S", "object object2"},  // 13
    {"transp_id", "N", "object object2"},  // 14
    {"destruction_time_begin", "N", "object object2"},  // 15
    {"destruction_time", "N", "object object2"},  // 16
    {"is_dead", "N", "object object2"},  // 17
    {"con_priority", "N", "object object2"},  // 18
    {"work_state", "N", "object object2"},  // 19
    {"last_tab", "N", "object object2"},  // 20
    {"creating_entity", "S N", "object object2"},  // 21
    {"creation_target", "N", "object object2"},  // 22
    {"creation_resources", "N x7", "object object2"},  // 23
    {"current_state", "N N", "object object2"},  // 24
    {"experience", "N", "object object2"},  // 25
    {"air_status", "N", "object object2"},  // 26
    {"landing_state", "N N N", "object object2"},  // 27
    {"entity_inside", "N", "object object2"},  // 28
    {"target_pos", "N x4", "object object2"},  // 29
    {"building_data", "N x32", "object object2"},  // 30
    {"building_data2", "N...", "object object2"},  // 31
    {"ehq_data", "N x5", "object object2"},  // 32
    {"crq_data", "N x5", "object object2"},  // 33
    {"free_creator_id", "N", "object object2"},  // 34
    {"working_creator_id", "N", "object object2"},  // 35
    {"creator_data", "N x9", "object object2"},  // 36
    {"creator_path", "N x4", "object object2"},  // 37
    {"anim_position", "N N N", "object object2"},  // 38
    {"rocket_state", "N", "object object2"},  // 39
    {"rocket_startpoint", "N N N", "object object2"},  // 40
    {"rocket_maneuverendpoint", "N N N", "object object2"},  // 41
    {"rocket_activeendpoint", "N N N", "object object2"},  // 42
    {"rocket_balisticendpoint", "N N N", "object object2"},  // 43
    {"rocket_hitpoint", "N N N", "object object2"},  // 44
    {"rocket_workspeed", "N N N", "object object2"},  // 45
    {"rocket_startspeed", "N N N", "object object2"},  // 46
    {"rocket_startacceleration", "N N N", "object object2"},  // 47
    {"rocket_gravitation", "N", "object object2"},  // 48
    {"rocket_timeline", "N x5", "object object2"},  // 49
    {"rocket_coef_a", "N N N", "object object2"},  // 50
    {"rocket_coef_b", "N N N", "object object2"},  // 51
    {"rocket_coef_c", "N N N", "object object2"},  // 52
    {"rocket_coef_d", "N N N", "object object2"},  // 53
    {"service_energy", "N", "object object2"},  // 54
    {"prev_time", "N", "object object2"},  // 55
    {"creator_position", "N N N", "object object2"},  // 56
    {"sub_status", "N", "object object2"},  // 57
    {"dive_state", "N N N", "object object2"},  // 58
    {"scrap_resources", "N x4", "object object2"},  // 59
    {"tube_data", "N N", "object object2"},  // 60
    {nullptr, nullptr, nullptr}};

// Unit and object templates
const DefKeywordEntry kTemplateBlocks[] = {
    {"object", "S S S", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// A signature is read left to right and each repeat applies only to the kind just before it:
// base_tree, "N x6 S S N N N", compiles to 11 parameters, with numbers at positions 0 to 5,
// strings at 6 and 7, and numbers at 8 to 10. The "any" commands, such as create_cond, carry
// expressions and get no list of kinds, so each stands as a keyword of its own beside the "N x5"
// command it follows. set_ballistic_shot takes no parameters, so its presence alone is the
// information. upgrade has three parameters here but one in saved objects.
const DefKeywordEntry kTemplateCommands[] = {
    {"unit_type", "S", "object"},  // 0
    {"sight", "N N", "object"},  // 1
    {"night_sight", "N", "object"},  // 2
    {"speed", "N", "object"},  // 3
    {"state_points", "N", "object"},  // 4
    {"info_id", "S", "object"},  // 5
    {"parent", "S", "object"},  // 6
    {"noise", "N N N", "object"},  // 7
    {"noise_sensibility", "N N", "object"},  // 8
    {"action_points", "N N N", "object"},  // 9
    {"energy_acc", "N N", "object"},  // 10
    {"energy_move", "N", "object"},  // 11
    {"energy_attack", "N", "object"},  // 12
    {"create_unit", "N x5", "object"},  // 13
    {"create_cond", "any", "object"},  // 14
    {"repair_cost", "N", "object"},  // 15
    {"upgrade_cost", "N", "object"},  // 16
    {"research_unit", "N x5", "object"},  // 17
    {"research_unitcond", "any", "object"},  // 18
    {"research_upg1", "N x5", "object"},  // 19
    {"research_upg1cond", "any", "object"},  // 20
    {"research_upg2", "N x5", "object"},  // 21
    {"research_upg2cond", "any", "object"},  // 22
    {"research_upg3", "N x5", "object"},  // 23
    {"research_upg3cond", "any", "object"},  // 24
    {"movesnd_type", "S", "object"},  // 25
    {"sound_movement", "S...", "object"},  // 26
    {"sound_selection", "S...", "object"},  // 27
    {"sound_selection2", "S...", "object"},  // 28
    {"sound_selection3", "S...", "object"},  // 29
    {"sound_hit", "S...", "object"},  // 30
    {"sound_creation", "S...", "object"},  // 31
    {"sound_death", "S...", "object"},  // 32
    {"sound_attacklight", "S...", "object"},  // 33
    {"sound_attackheavy", "S...", "object"},  // 34
    {"sound_attackair", "S...", "object"},  // 35
    {"sound_attackwater", "S...", "object"},  // 36
    {"sound_attackdwater", "S...", "object"},  // 37
    {"sound_attackobjects", "S...", "object"},  // 38
    {"sound_work", "S...", "object"},  // 39
    {"attack_strength", "N x6", "object"},  // 40
    {"attack_splash", "N x6", "object"},  // 41
    {"attack_range", "N N", "object"},  // 42
    {"attack_inaccuracy", "N N", "object"},  // 43
    {"armor_base", "N", "object"},  // 44
    {"armor_thickness", "N x4", "object"},  // 45
    {"state", "S...", "object"},  // 46
    {"explosion", "S...", "object"},  // 47
    {"explosion_strength", "N x6", "object"},  // 48
    {"explosion_range", "N", "object"},  // 49
    {"move_type", "S", "object"},  // 50
    {"bullet", "S S S", "object"},  // 51
    {"resource_consumption", "N N", "object"},  // 52
    {"upgrade", "N S N", "object"},  // 53
    {"construction_anim", "S...", "object"},  // 54
    {"create_unit_set", "S...", "object"},  // 55
    {"research_unit_set", "S...", "object"},  // 56
    {"research_weap1_set", "S...", "object"},  // 57
    {"research_weap2_set", "S...", "object"},  // 58
    {"research_weap3_set", "S...", "object"},  // 59
    {"cargo", "N N", "object"},  // 60
    {"attack_type", "S", "object"},  // 61
    {"leveling_destroy", "N", "object"},  // 62
    {"step_frames", "N...", "object"},  // 63
    {"special_bonus", "S N", "object"},  // 64
    {"set_ballistic_shot", "-", "object"},  // 65
    {"base_tree", "N x6 S S N N N", "object"},  // 66
    {"tint", "N...", "object"},  // 67
    {"wind_move", "N", "object"},  // 68
    {"weapons", "S x6", "object"},  // 69
    {"camera_altitude", "N", "object"},  // 70
    {"camera_distance", "N", "object"},  // 71
    {"camera_altitude2", "N", "object"},  // 72
    {"camera_distance2", "N", "object"},  // 73
    {"mouseover_info", "S", "object"},  // 74
    {"upgrade_info", "N S", "object"},  // 75
    {"camera_fx", "S...", "object"},  // 76
    {nullptr, nullptr, nullptr}};

// Cursors
const DefKeywordEntry kCursorBlocks[] = {
    {"cursors", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// The signature "any" is stored as kDefParamsAny with an empty list of kinds, so for these
// commands the grammar states neither how many parameters there are nor whether they are strings
// or numbers; code that uses them cannot rely on the signature for either. The word default is a
// command in this grammar but a block in the scenario script. That causes no clash, since Find
// searches the keyword table of one grammar and the hit carries the kind, block or command, along
// with the index.
const DefKeywordEntry kCursorCommands[] = {
    {"default", "any", "cursors"},  // 0
    {"selection", "any", "cursors"},  // 1
    {"drag_selection", "any", "cursors"},  // 2
    {"movement", "any", "cursors"},  // 3
    {"attack", "any", "cursors"},  // 4
    {"recharge", "any", "cursors"},  // 5
    {"take_scrap", "any", "cursors"},  // 6
    {"complete_service", "any", "cursors"},  // 7
    {"get_in", "any", "cursors"},  // 8
    {"repair", "any", "cursors"},  // 9
    {"upgrade", "any", "cursors"},  // 10
    {"transform", "any", "cursors"},  // 11
    {"land", "any", "cursors"},  // 12
    {"take_off", "any", "cursors"},  // 13
    {"submerge", "any", "cursors"},  // 14
    {"emerge", "any", "cursors"},  // 15
    {"aim_target", "any", "cursors"},  // 16
    {"disable", "any", "cursors"},  // 17
    {"help", "any", "cursors"},  // 18
    {nullptr, nullptr, nullptr}};

// Mission resources
const DefKeywordEntry kMissionResourceBlocks[] = {
    {"resource", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// Mixed signatures fix the position of each string. env_sound, "N x4 S x5", has nine parameters
// with the strings at positions 4 to 8; rnd_sound, "N N S x5", has seven with the strings at 2 to
// 6; briefing_cmnd, "N x9 S", has ten with its single string last. Writing a kind out or repeating
// it compiles to the same thing, so the "N N N N" of event_cond_count equals "N x4". The list
// commands, such as start_resources, leave their length open. Spellings such as
// initiliaze_game_data are matched literally and belong to the file format.
const DefKeywordEntry kMissionResourceCommands[] = {
    {"env_sound", "N x4 S x5", "resource"},  // 0
    {"day_time", "N N", "resource"},  // 1
    {"sun_tex", "S", "resource"},  // 2
    {"sky_tex", "S", "resource"},  // 3
    {"cloud_tex", "S", "resource"},  // 4
    {"sun_color_sunset", "N N N", "resource"},  // 5
    {"sun_color_sunrise", "N N N", "resource"},  // 6
    {"sun_color_day", "N N N", "resource"},  // 7
    {"surface_ambient", "N N N", "resource"},  // 8
    {"surface_diffuse", "N N N", "resource"},  // 9
    {"sun_rot", "N", "resource"},  // 10
    {"sun_shift", "N", "resource"},  // 11
    {"sun_light_day", "N N N", "resource"},  // 12
    {"sun_light_night", "N N N", "resource"},  // 13
    {"sun_light_sunrise", "N N N", "resource"},  // 14
    {"sun_light_sunset", "N N N", "resource"},  // 15
    {"object_ambient_scale", "N N", "resource"},  // 16
    {"night_ambient_delta", "N", "resource"},  // 17
    {"times", "N x4", "resource"},  // 18
    {"night_blue", "N", "resource"},  // 19
    {"rnd_sound", "N N S x5", "resource"},  // 20
    {"add_isle", "S N", "resource"},  // 21
    {"tileset", "S", "resource"},  // 22
    {"far_color", "N x12", "resource"},  // 23
    {"cloud_layer", "N N N S N N N", "resource"},  // 24
    {"shadow_intensity", "N N N", "resource"},  // 25
    {"isle_atmosphere", "S...", "resource"},  // 26
    {"start_resources", "N...", "resource"},  // 27
    {"music", "S", "resource"},  // 28
    {"game_time", "N N", "resource"},  // 29
    {"resources_cur", "N x6", "resource"},  // 30
    {"resources_stats", "N x6", "resource"},  // 31
    {"weather_data", "N x9", "resource"},  // 32
    {"weather_start_time", "N", "resource"},  // 33
    {"alliance_turn", "N N", "resource"},  // 34
    {"briefing_cmnd", "N x9 S", "resource"},  // 35
    {"add_goal", "S N", "resource"},  // 36
    {"turn", "N", "resource"},  // 37
    {"event_flags", "N N", "resource"},  // 38
    {"event_actcond_flags", "N...", "resource"},  // 39
    {"event_stcond_flags", "N...", "resource"},  // 40
    {"player_control", "S N N", "resource"},  // 41
    {"tech_level_limit", "S", "resource"},  // 42
    {"erase_infrastructure", "N", "resource"},  // 43
    {"erase_units", "N", "resource"},  // 44
    {"erase_ehq", "N", "resource"},  // 45
    {"erase_research", "N", "resource"},  // 46
    {"erase_all", "N", "resource"},  // 47
    {"initiliaze_game_data", "N", "resource"},  // 48
    {"refill_mines", "-", "resource"},  // 49
    {"add_player_icon", "N S", "resource"},  // 50
    {"limit_border", "S N", "resource"},  // 51
    {"move_island_units", "N", "resource"},  // 52
    {"multiplayer_flag", "S", "resource"},  // 53
    {"set_tai_flag", "S", "resource"},  // 54
    {"tai_setting", "S N N", "resource"},  // 55
    {"enable_hq_save", "N", "resource"},  // 56
    {"speed_up_time", "N", "resource"},  // 57
    {"turn_time_limit", "N N N", "resource"},  // 58
    {"mission_name", "S", "resource"},  // 59
    {"undestroyable_ehq", "N", "resource"},  // 60
    {"set_average_level", "N N", "resource"},  // 61
    {"set_average_upgrade", "N N", "resource"},  // 62
    {"moons", "N x11", "resource"},  // 63
    {"add_spawn_unit", "S", "resource"},  // 64
    {"set_spawn_properties", "N N N S N N N", "resource"},  // 65
    {"set_spawn_save", "N", "resource"},  // 66
    {"event_cond_count", "N N N N", "resource"},  // 67
    {nullptr, nullptr, nullptr}};

// Events
const DefKeywordEntry kEventBlocks[] = {
    {"event", "-", nullptr},  // 0
    {"start_conds", "-", "event"},  // 1
    {"activation_conds", "-", "event"},  // 2
    {nullptr, nullptr, nullptr}};
// The parent lists split this table in two. Indices 2 to 34 may stand only in start_conds or
// activation_conds (bits 1 and 2, mask 6), while 0, 1 and 35 to 65 may stand only directly in
// event (bit 0, mask 1). A new command has to go at the end whichever half it belongs to, because
// inserting it beside its relatives would shift the later indices. Parameter order differs between
// similar commands: resource_accumulated takes the string first, destroy_object the number first.
// units_in_square, "S N x6", needs seven parameters: one string and six numbers.
const DefKeywordEntry kEventCommands[] = {
    {"name", "S", "event"},  // 0
    {"flags", "N", "event"},  // 1
    {"defined", "S", "start_conds activation_conds"},  // 2
    {"not_defined", "S", "start_conds activation_conds"},  // 3
    {"at_least_one", "S...", "start_conds activation_conds"},  // 4
    {"probability", "N", "start_conds activation_conds"},  // 5
    {"resource_accumulated", "S N", "start_conds activation_conds"},  // 6
    {"objects_destroyed", "N S N", "start_conds activation_conds"},  // 7
    {"objects_created", "N S N", "start_conds activation_conds"},  // 8
    {"object_visible", "S", "start_conds activation_conds"},  // 9
    {"time", "S N", "start_conds activation_conds"},  // 10
    {"turn", "S N", "start_conds activation_conds"},  // 11
    {"scenario_text", "S", "start_conds activation_conds"},  // 12
    {"units_in_square", "S N x6", "start_conds activation_conds"},  // 13
    {"unit_wounded", "S", "start_conds activation_conds"},  // 14
    {"unit_destroyed", "S", "start_conds activation_conds"},  // 15
    {"unit_upgraded", "S", "start_conds activation_conds"},  // 16
    {"button_pressed", "N", "start_conds activation_conds"},  // 17
    {"unit_action", "S N", "start_conds activation_conds"},  // 18
    {"research_task", "S", "start_conds activation_conds"},  // 19
    {"object_selected", "S", "start_conds activation_conds"},  // 20
    {"camera_foward", "-", "start_conds activation_conds"},  // 21
    {"camera_back", "-", "start_conds activation_conds"},  // 22
    {"camera_left", "-", "start_conds activation_conds"},  // 23
    {"camera_right", "-", "start_conds activation_conds"},  // 24
    {"camera_up", "-", "start_conds activation_conds"},  // 25
    {"camera_down", "-", "start_conds activation_conds"},  // 26
    {"camera_yaw_left", "-", "start_conds activation_conds"},  // 27
    {"camera_yaw_right", "-", "start_conds activation_conds"},  // 28
    {"camera_pitch_up", "-", "start_conds activation_conds"},  // 29
    {"camera_pitch_down", "-", "start_conds activation_conds"},  // 30
    {"event_ended", "S", "start_conds activation_conds"},  // 31
    {"enter_pressed", "-", "start_conds activation_conds"},  // 32
    {"space_pressed", "-", "start_conds activation_conds"},  // 33
    {"object_deselected", "S", "start_conds activation_conds"},  // 34
    {"play_anim", "S", "event"},  // 35
    {"play_sound", "S", "event"},  // 36
    {"bind_script", "S S", "event"},  // 37
    {"change_player", "S N", "event"},  // 38
    {"special_AI", "S S", "event"},  // 39
    {"set_strings", "S...", "event"},  // 40
    {"create_object", "S N N N", "event"},  // 41
    {"deactivate_buttons", "-", "event"},  // 42
    {"deactivate_mouse", "-", "event"},  // 43
    {"activate_button", "N", "event"},  // 44
    {"activate_mouse", "-", "event"},  // 45
    {"highlight_button", "N", "event"},  // 46
    {"highlight_object", "S", "event"},  // 47
    {"display_text_box", "S", "event"},  // 48
    {"center_object", "S", "event"},  // 49
    {"select_object", "S", "event"},  // 50
    {"deselect_object", "S", "event"},  // 51
    {"finish_research", "-", "event"},  // 52
    {"goal_reached", "N", "event"},  // 53
    {"mission_lost", "-", "event"},  // 54
    {"water_level", "N x6", "event"},  // 55
    {"terrain_change", "S", "event"},  // 56
    {"move_w_units", "N", "event"},  // 57
    {"remove_thq", "S", "event"},  // 58
    {"load_goals", "S", "event"},  // 59
    {"load_units", "N S", "event"},  // 60
    {"turn_off_highlight", "-", "event"},  // 61
    {"activate_mbutton", "N", "event"},  // 62
    {"mark_event_done", "S", "event"},  // 63
    {"destroy_object", "N S", "event"},  // 64
    {"camera_controls", "N", "event"},  // 65
    {nullptr, nullptr, nullptr}};

// Sounds
const DefKeywordEntry kSoundBlocks[] = {
    {"sounds", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// Both names also occur in the mission resource grammar with other signatures and indices: there
// env_sound is command 0 with nine parameters and rnd_sound is command 20 with seven, here they
// are 0 and 1 with a single string each. A command index therefore means something only together
// with the grammar the tree was parsed with, and code written for one of the two cannot be used on
// a tree from the other.
const DefKeywordEntry kSoundCommands[] = {
    {"env_sound", "S", "sounds"},  // 0
    {"rnd_sound", "S", "sounds"},  // 1
    {nullptr, nullptr, nullptr}};

// Weapons
const DefKeywordEntry kWeaponBlocks[] = {
    {"weapon", "S", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// The weapon block has a null parent list, so it stands at top level only and one weapon cannot be
// nested in another; the string that goes with it is a parameter of the block, not a command. An
// entry holds just a name, a signature and parents. Nothing in it can say that a command is
// required or may appear only once, so code reading a weapon has to settle for itself what a
// missing or repeated command means.
const DefKeywordEntry kWeaponCommands[] = {
    {"shot_sound", "S", "weapon"},  // 0
    {"shot_anim", "S", "weapon"},  // 1
    {"exp_sound", "S", "weapon"},  // 2
    {"exp_anim", "S", "weapon"},  // 3
    {nullptr, nullptr, nullptr}};

// Menus
const DefKeywordEntry kMenuBlocks[] = {
    {"menu", "S", nullptr},  // 0
    {"texture", "S", nullptr},  // 1
    {"text", "S", nullptr},  // 2
    {"submenu", "S", nullptr},  // 3
    {"back", "S", nullptr},  // 4
    {"choose", "S", nullptr},  // 5
    {"listing", "S", nullptr},  // 6
    {"slider", "S", nullptr},  // 7
    {"edit", "S", nullptr},  // 8
    {"button", "S", nullptr},  // 9
    {nullptr, nullptr, nullptr}};
// Every block of this grammar is top level, so controls stand beside a menu block, not inside it.
// The parent lists decide which control accepts what: x_size names all ten blocks, mask 1023,
// while graphic leaves out texture (bit 1) and text (bit 2), giving 1023 - 2 - 4 = 1017. Parents
// are compared as whole words, so text does not also admit texture, and keywords are compared with
// their length, so x_size and x_size_min stay distinct. The color commands and center_x take
// strings; a bare number does not fit their signature.
const DefKeywordEntry kMenuCommands[] = {
    {"x_poz", "N", "menu"},  // 0
    {"y_poz", "N", "menu"},  // 1
    {"x_size", "N", "menu texture text submenu back choose listing slider edit button"},  // 2
    {"y_size", "N", "menu texture text submenu back choose listing slider edit button"},  // 3
    {"graphic", "N N S", "menu submenu back choose listing slider edit button"},  // 4
    {"item", "N N S", "menu"},  // 5
    {"caption", "S", "menu submenu back choose listing slider edit button"},  // 6
    {"file", "S", "texture"},  // 7
    {"string", "S", "text"},  // 8
    {"menu_id", "S", "submenu"},  // 9
    {"default", "S", "choose listing slider edit"},  // 10
    {"list", "S", "choose listing"},  // 11
    {"min_val", "N", "slider"},  // 12
    {"max_val", "N", "slider"},  // 13
    {"step", "N", "slider"},  // 14
    {"x_offset", "N", "choose"},  // 15
    {"y_offset", "N", "choose"},  // 16
    {"lists_max", "N", "choose listing"},  // 17
    {"x_size_min", "N", "listing"},  // 18
    {"y_size_min", "N", "listing"},  // 19
    {"x_size_max", "N", "listing"},  // 20
    {"y_size_max", "N", "listing"},  // 21
    {"enter_cb", "S...", "menu"},  // 22
    {"leave_cb", "S...", "menu"},  // 23
    {"select_cb", "S...", "choose listing slider edit"},  // 24
    {"exec_cb", "S...", "button"},  // 25
    {"help", "S", "menu submenu back choose listing slider edit button"},  // 26
    {"help_color", "S", "menu submenu back choose listing slider edit button"},  // 27
    {"color", "S", "texture text choose listing slider edit"},  // 28
    {"color_act", "S", "texture text choose listing slider edit"},  // 29
    {"color_sel", "S", "listing"},  // 30
    {"color_act_sel", "S", "listing"},  // 31
    {"fi_svetla", "N", "slider"},  // 32
    {"psi_svetla", "N", "slider"},  // 33
    {"psi_plochy", "N", "slider"},  // 34
    {"center_x", "S", "text choose listing edit"},  // 35
    {"center_y", "S", "text choose listing edit"},  // 36
    {"smer", "S", "slider"},  // 37
    {"font_size", "N N", "text choose listing edit"},  // 38
    {"max_item_size", "N", "listing"},  // 39
    {"default_val", "S", "choose listing slider edit"},  // 40
    {nullptr, nullptr, nullptr}};

// Camera effects
const DefKeywordEntry kCameraFxBlocks[] = {
    {"move", "-", nullptr},  // 0
    {"wait", "-", nullptr},  // 1
    {nullptr, nullptr, nullptr}};
// Indices run through the table regardless of the block: time is the only command allowed in wait
// (mask 2), yet its index is 7 because the move commands (mask 1) come before it. Similar commands
// do not share a signature. direction and yaw take a string and a number, whereas pitch, altitude
// and distance take two numbers, so a reader that handles them alike would misread the first
// parameter.
const DefKeywordEntry kCameraFxCommands[] = {
    {"destination", "S", "move"},  // 0
    {"speed", "N", "move"},  // 1
    {"distance", "N N", "move"},  // 2
    {"direction", "S N", "move"},  // 3
    {"yaw", "S N", "move"},  // 4
    {"pitch", "N N", "move"},  // 5
    {"altitude", "N N", "move"},  // 6
    {"time", "N", "wait"},  // 7
    {nullptr, nullptr, nullptr}};

// Script state
const DefKeywordEntry kScriptStateBlocks[] = {
    {"state", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// stack and strings are open-ended lists, stored as kDefParamsNumbers and kDefParamsStrings with
// no list of kinds; the grammar fixes the kind of their elements but not how many there are. The
// other commands need exactly one parameter. The word scenario is a command here and a block in
// the scenario script, while state is a block here and a command in templates, so a text parsed
// with the wrong grammar can still contain words that are recognized, but in another role.
const DefKeywordEntry kScriptStateCommands[] = {
    {"scenario", "S", "state"},  // 0
    {"cur_command", "N", "state"},  // 1
    {"stack", "N...", "state"},  // 2
    {"exec", "N", "state"},  // 3
    {"strings", "S...", "state"},  // 4
    {nullptr, nullptr, nullptr}};

// Weather
const DefKeywordEntry kWeatherBlocks[] = {
    {"weather", "-", nullptr},  // 0
    {nullptr, nullptr, nullptr}};
// The repeat includes the N already written, so "S N x4" in prob, wind and add_weather means one
// string and four numbers, five parameters in all and not six. temper needs a string and two
// numbers, but temper_night a single number with no string before it. The name time is shared with
// camera effects, where it also takes one number, and with events, where it takes a string and a
// number.
const DefKeywordEntry kWeatherCommands[] = {
    {"time", "N", "weather"},  // 0
    {"change_time", "N", "weather"},  // 1
    {"prob", "S N x4", "weather"},  // 2
    {"temper", "S N N", "weather"},  // 3
    {"temper_night", "N", "weather"},  // 4
    {"wind", "S N x4", "weather"},  // 5
    {"add_weather", "S N x4", "weather"},  // 6
    {nullptr, nullptr, nullptr}};

// User paths
const DefKeywordEntry kUserPathsBlocks[] = {
    {"path_group_list", "-", nullptr},  // 0
    {"user_paths", "-", nullptr},  // 1
    {"path", "-", "user_paths"},  // 2
    {nullptr, nullptr, nullptr}};
// No command names user_paths as a parent, so that block can hold only path blocks, and the path
// commands belong one level further down: user_paths, then path, then point. The masks follow the
// block order: group has bit 0 (1), the path block itself bit 1 (2), and point, groups and rgroups
// bit 2 (4). Moving a row in the block table would change these masks and the block indices
// together. A point needs exactly five numbers, while the group lists may have any length.
const DefKeywordEntry kUserPathsCommands[] = {
    {"group", "N...", "path_group_list"},  // 0
    {"point", "N x5", "path"},  // 1
    {"groups", "N...", "path"},  // 2
    {"rgroups", "N...", "path"},  // 3
    {nullptr, nullptr, nullptr}};

}  // namespace

// The position of a row is its DefGrammarId: Compile fills the grammars in row order and
// GetDefGrammar indexes them with the id, so kDefGrammarWeapon, which is 8, must find the weapon
// tables in row 8. A new grammar needs an enum value before kDefGrammarCount and a row at the
// matching position. If the row were forgotten, the last element would be zero-initialized and
// CompileTable would follow a null block table.
const DefGrammarTable* GetDefGrammarTables() {
  // The rows hold only pointers to the constant arrays above, which live as long as the program.
  // That matters beyond this function: the compiled keywords and hash slots keep the name pointers
  // instead of copying the text, so a table built in temporary memory would leave them dangling.
  // Each array must also end with its null-name row, because CompileTable has no other way to find
  // the end.
  static const DefGrammarTable tables[kDefGrammarCount] = {
      {"Scenario script", kScenarioScriptBlocks, kScenarioScriptCommands},
      {"Scenario resources", kScenarioResourceBlocks, kScenarioResourceCommands},
      {"Saved objects", kSavedObjectBlocks, kSavedObjectCommands},
      {"Unit and object templates", kTemplateBlocks, kTemplateCommands},
      {"Cursors", kCursorBlocks, kCursorCommands},
      {"Mission resources", kMissionResourceBlocks, kMissionResourceCommands},
      {"Events", kEventBlocks, kEventCommands},
      {"Sounds", kSoundBlocks, kSoundCommands},
      {"Weapons", kWeaponBlocks, kWeaponCommands},
      {"Menus", kMenuBlocks, kMenuCommands},
      {"Camera effects", kCameraFxBlocks, kCameraFxCommands},
      {"Script state", kScriptStateBlocks, kScriptStateCommands},
      {"Weather", kWeatherBlocks, kWeatherCommands},
      {"User paths", kUserPathsBlocks, kUserPathsCommands},
  };
  return tables;
}
