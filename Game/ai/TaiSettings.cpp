/*
 * Holds the one shared settings record, built on first use.
 */
#include "ai/TaiSettings.h"

TaiSettings& theTaiSettings() {
  static TaiSettings s;
  return s;
}
