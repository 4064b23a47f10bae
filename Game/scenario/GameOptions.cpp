/*
 * Holds the one options record, built with its defaults on first use.
 */
#include "scenario/GameOptions.h"

GameOptions& theGameOptions() {
  static GameOptions o;
  return o;
}
