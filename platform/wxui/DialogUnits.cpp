/*
 * Scales dialog units to pixels through one rounding division.
 */
#include "platform/wxui/DialogUnits.h"

namespace wxui {

int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t(a) * b;
  // Half the divisor is added away from zero before truncating: 42 / 4 becomes 44 / 4 = 11, and
  // -42 / 4 becomes -11.
  const int64_t q = (p >= 0) == (c > 0) ? (p + (c > 0 ? c : -c) / 2) / c : (p - (c > 0 ? c : -c) / 2) / c;
  return static_cast<int>(q);
}

DialogRect DialogToPixels(const DialogBase& base, const DialogRect& u) {
  return DialogRect{MulDivRound(u.x, base.x, 4), MulDivRound(u.y, base.y, 8), MulDivRound(u.width, base.x, 4),
                    MulDivRound(u.height, base.y, 8)};
}

int AverageCharWidth(int widthOfLetters) { return (widthOfLetters / 26 + 1) / 2; }

}  // namespace wxui
