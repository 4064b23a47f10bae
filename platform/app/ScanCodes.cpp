// SDL scancodes to DirectInput scan codes (bit 8 = extended key) and Windows virtual keys.
#include <SDL2/SDL.h>

#include <cstdint>

namespace papp {

// The pair of codes for one physical key; both are 0 for a key the table lacks.
struct KeyMap {
  // Laid out like the low nine bits of Message::keyFlags, so the mark has the same value as
  // kKeyExtended.
  uint16_t dik;  // scan code; 0x100 marks an extended key
  // Letters and digits use their ASCII value, letters in upper case.
  uint8_t vk;
};

// SDL scancodes name key positions, not printed characters, so both results follow the US layout.
// On a German keyboard the key labelled Z sits at SDL_SCANCODE_Y and gives {0x15, 'Y'}.
KeyMap MapScancode(SDL_Scancode sc) {
  constexpr uint16_t E = 0x100;
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return {0x01, 0x1B};
    // Along the digit row the scan code is the digit plus one; 0 comes after 9 and takes 0x0B.
    case SDL_SCANCODE_1: return {0x02, '1'};
    case SDL_SCANCODE_2: return {0x03, '2'};
    case SDL_SCANCODE_3: return {0x04, '3'};
    case SDL_SCANCODE_4: return {0x05, '4'};
    case SDL_SCANCODE_5: return {0x06, '5'};
    case SDL_SCANCODE_6: return {0x07, '6'};
    case SDL_SCANCODE_7: return {0x08, '7'};
    case SDL_SCANCODE_8: return {0x09, '8'};
    case SDL_SCANCODE_9: return {0x0A, '9'};
    case SDL_SCANCODE_0: return {0x0B, '0'};
    case SDL_SCANCODE_MINUS: return {0x0C, 0xBD};
    case SDL_SCANCODE_EQUALS: return {0x0D, 0xBB};
    case SDL_SCANCODE_BACKSPACE: return {0x0E, 0x08};
    case SDL_SCANCODE_TAB: return {0x0F, 0x09};
    case SDL_SCANCODE_Q: return {0x10, 'Q'};
    case SDL_SCANCODE_W: return {0x11, 'W'};
    case SDL_SCANCODE_E: return {0x12, 'E'};
    case SDL_SCANCODE_R: return {0x13, 'R'};
    case SDL_SCANCODE_T: return {0x14, 'T'};
    case SDL_SCANCODE_Y: return {0x15, 'Y'};
    case SDL_SCANCODE_U: return {0x16, 'U'};
    case SDL_SCANCODE_I: return {0x17, 'I'};
    case SDL_SCANCODE_O: return {0x18, 'O'};
    case SDL_SCANCODE_P: return {0x19, 'P'};
    case SDL_SCANCODE_LEFTBRACKET: return {0x1A, 0xDB};
    case SDL_SCANCODE_RIGHTBRACKET: return {0x1B, 0xDD};
    case SDL_SCANCODE_RETURN: return {0x1C, 0x0D};
    // Left and right Ctrl share scan code 0x1D and virtual key 0x11; only the extended bit on the
    // right one tells them apart. Alt works the same way with 0x38 and 0x12.
    case SDL_SCANCODE_LCTRL: return {0x1D, 0x11};
    case SDL_SCANCODE_A: return {0x1E, 'A'};
    case SDL_SCANCODE_S: return {0x1F, 'S'};
    case SDL_SCANCODE_D: return {0x20, 'D'};
    case SDL_SCANCODE_F: return {0x21, 'F'};
    case SDL_SCANCODE_G: return {0x22, 'G'};
    case SDL_SCANCODE_H: return {0x23, 'H'};
    case SDL_SCANCODE_J: return {0x24, 'J'};
    case SDL_SCANCODE_K: return {0x25, 'K'};
    case SDL_SCANCODE_L: return {0x26, 'L'};
    case SDL_SCANCODE_SEMICOLON: return {0x27, 0xBA};
    case SDL_SCANCODE_APOSTROPHE: return {0x28, 0xDE};
    case SDL_SCANCODE_GRAVE: return {0x29, 0xC0};
    // The Shift keys are the exception among the paired modifiers: they differ in the scan code
    // itself, 0x2A and 0x36, and neither is extended.
    case SDL_SCANCODE_LSHIFT: return {0x2A, 0x10};
    case SDL_SCANCODE_BACKSLASH: return {0x2B, 0xDC};
    case SDL_SCANCODE_Z: return {0x2C, 'Z'};
    case SDL_SCANCODE_X: return {0x2D, 'X'};
    case SDL_SCANCODE_C: return {0x2E, 'C'};
    case SDL_SCANCODE_V: return {0x2F, 'V'};
    case SDL_SCANCODE_B: return {0x30, 'B'};
    case SDL_SCANCODE_N: return {0x31, 'N'};
    case SDL_SCANCODE_M: return {0x32, 'M'};
    case SDL_SCANCODE_COMMA: return {0x33, 0xBC};
    case SDL_SCANCODE_PERIOD: return {0x34, 0xBE};
    case SDL_SCANCODE_SLASH: return {0x35, 0xBF};
    case SDL_SCANCODE_RSHIFT: return {0x36, 0x10};
    case SDL_SCANCODE_KP_MULTIPLY: return {0x37, 0x6A};
    case SDL_SCANCODE_LALT: return {0x38, 0x12};
    case SDL_SCANCODE_SPACE: return {0x39, 0x20};
    case SDL_SCANCODE_CAPSLOCK: return {0x3A, 0x14};
    case SDL_SCANCODE_F1: return {0x3B, 0x70};
    case SDL_SCANCODE_F2: return {0x3C, 0x71};
    case SDL_SCANCODE_F3: return {0x3D, 0x72};
    case SDL_SCANCODE_F4: return {0x3E, 0x73};
    case SDL_SCANCODE_F5: return {0x3F, 0x74};
    case SDL_SCANCODE_F6: return {0x40, 0x75};
    case SDL_SCANCODE_F7: return {0x41, 0x76};
    case SDL_SCANCODE_F8: return {0x42, 0x77};
    case SDL_SCANCODE_F9: return {0x43, 0x78};
    case SDL_SCANCODE_F10: return {0x44, 0x79};
    // Pause below uses 0x45 as well, with the extended bit, so code that drops the bit would
    // confuse the two.
    case SDL_SCANCODE_NUMLOCKCLEAR: return {0x45, 0x90};
    case SDL_SCANCODE_SCROLLLOCK: return {0x46, 0x91};
    // The scan codes run along the keypad's rows from the top, while the virtual key is 0x60 plus
    // the digit, here 0x67. The state of Num Lock is not consulted: these keys give the digit
    // codes either way.
    case SDL_SCANCODE_KP_7: return {0x47, 0x67};
    case SDL_SCANCODE_KP_8: return {0x48, 0x68};
    case SDL_SCANCODE_KP_9: return {0x49, 0x69};
    case SDL_SCANCODE_KP_MINUS: return {0x4A, 0x6D};
    case SDL_SCANCODE_KP_4: return {0x4B, 0x64};
    case SDL_SCANCODE_KP_5: return {0x4C, 0x65};
    case SDL_SCANCODE_KP_6: return {0x4D, 0x66};
    case SDL_SCANCODE_KP_PLUS: return {0x4E, 0x6B};
    case SDL_SCANCODE_KP_1: return {0x4F, 0x61};
    case SDL_SCANCODE_KP_2: return {0x50, 0x62};
    case SDL_SCANCODE_KP_3: return {0x51, 0x63};
    case SDL_SCANCODE_KP_0: return {0x52, 0x60};
    case SDL_SCANCODE_KP_PERIOD: return {0x53, 0x6E};
    // The additional key of ISO keyboards, beside the left Shift; the scan codes skip from 0x53 to
    // 0x56 here.
    case SDL_SCANCODE_NONUSBACKSLASH: return {0x56, 0xE2};
    case SDL_SCANCODE_F11: return {0x57, 0x7A};
    case SDL_SCANCODE_F12: return {0x58, 0x7B};
    // From here on the keys carry the extended bit, and many reuse the scan code of a key above.
    // Keypad Enter matches Return in both codes except for that bit; with 0x80 added for it, 0x1C
    // becomes 0x9C.
    case SDL_SCANCODE_KP_ENTER: return {E | 0x1C, 0x0D};
    case SDL_SCANCODE_RCTRL: return {E | 0x1D, 0x11};
    // Shares 0x35 with the slash key, but has a virtual key of its own.
    case SDL_SCANCODE_KP_DIVIDE: return {E | 0x35, 0x6F};
    // Shares 0x37 with the keypad's multiply key.
    case SDL_SCANCODE_PRINTSCREEN: return {E | 0x37, 0x2C};
    case SDL_SCANCODE_RALT: return {E | 0x38, 0x12};
    case SDL_SCANCODE_PAUSE: return {0x45 | E, 0x13};
    // The navigation keys repeat the keypad's scan codes: Home is 0x47 like keypad 7, and Up is
    // 0x48 like keypad 8. Without the extended bit an arrow would read as a keypad digit.
    case SDL_SCANCODE_HOME: return {E | 0x47, 0x24};
    case SDL_SCANCODE_UP: return {E | 0x48, 0x26};
    case SDL_SCANCODE_PAGEUP: return {E | 0x49, 0x21};
    case SDL_SCANCODE_LEFT: return {E | 0x4B, 0x25};
    case SDL_SCANCODE_RIGHT: return {E | 0x4D, 0x27};
    case SDL_SCANCODE_END: return {E | 0x4F, 0x23};
    case SDL_SCANCODE_DOWN: return {E | 0x50, 0x28};
    case SDL_SCANCODE_PAGEDOWN: return {E | 0x51, 0x22};
    case SDL_SCANCODE_INSERT: return {E | 0x52, 0x2D};
    case SDL_SCANCODE_DELETE: return {E | 0x53, 0x2E};
    // For this key and the next two, the scan code without its mark equals the virtual key.
    case SDL_SCANCODE_LGUI: return {E | 0x5B, 0x5B};
    case SDL_SCANCODE_RGUI: return {E | 0x5C, 0x5C};
    case SDL_SCANCODE_APPLICATION: return {E | 0x5D, 0x5D};
    // No mapped key has scan code 0, so a caller can take it as "no such key".
    default: return {0, 0};
  }
}

}  // namespace papp
