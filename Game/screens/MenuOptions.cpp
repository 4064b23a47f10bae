/*
 * Holds the program's one MenuOptions, built with its defaults on first use.
 */
#include "screens/MenuOptions.h"

MenuOptions& theMenuOptions() {
  static MenuOptions o;
  return o;
}
