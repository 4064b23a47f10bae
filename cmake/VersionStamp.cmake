# korv_stamp_version(TARGET A B C D): gives TARGET the version note that platform/version reads
# (owner "Korvane", type 1, four 16-bit parts), the counterpart of a fixed file version.
function(korv_stamp_version target a b c d)
  set(src ${CMAKE_BINARY_DIR}/version-stamps/${target}_version_note.c)
  file(CONFIGURE OUTPUT ${src} CONTENT [=[
/* Made by korv_stamp_version. */
struct korv_version_note {
  unsigned int namesz, descsz, type;
  char name[8];
  unsigned short parts[4];
};
__attribute__((used, section(".note.korvane.version"), aligned(4)))
static const struct korv_version_note korv_version_note = {8, 8, 1, "Korvane", {@a@, @b@, @c@, @d@}};
]=] @ONLY)
  target_sources(${target} PRIVATE ${src})
endfunction()

# The version of the channel components that the build stamps and the demo setup.inf names.
set(KORV_CHANNEL_VERSION 1 0 0 3)
string(REPLACE ";" "," KORV_CHANNEL_VERSION_COMMAS "${KORV_CHANNEL_VERSION}")
string(REPLACE ";" "." KORV_CHANNEL_VERSION_DOTS "${KORV_CHANNEL_VERSION}")
