#pragma once
// A ring of the last 1000 game messages a session driver sent or received, each kept with its
// SafeID for a while: the received ring tells a repeated message from a new one, and after a
// server change the game layer sends the kept messages again.
#include <cstddef>
#include <cstdint>
#include <vector>

class NetMsgStack {
 public:
  static constexpr int kSize = 1000;

  struct Entry {
    std::vector<uint8_t> data;  // the message with its SafeID in the last 4 bytes
    uint32_t safeId = 0;
    int32_t destination = -1;
    uint16_t length = 0;  // with the SafeID
    uint8_t toSelf = 0;   // the destination was the given own id
    uint32_t tick = 0;
    bool used = false;
  };

  // Expiry mode 0: entries live 20 s, 1: 30 s.
  explicit NetMsgStack(int expiryMode);

  // Stores a copy of the message's `length` bytes with the SafeID appended, at the cursor (freeing
  // what was there), and moves the cursor on. The copy, `length` + 4 bytes.
  const uint8_t* Push(const uint8_t* message, int length, uint32_t safeId, int destination, int ownId, uint32_t now);
  // Frees every entry older than the lifetime.
  void Expire(uint32_t now);
  void Clear();
  // The index of a live entry with that SafeID, -1 when none.
  int Find(uint32_t safeId, uint32_t now) const;

  int Cursor() const { return cursor_; }
  uint32_t Lifetime() const { return lifetime_; }
  Entry& At(int i) { return entries_[static_cast<size_t>(i)]; }
  const Entry& At(int i) const { return entries_[static_cast<size_t>(i)]; }
  bool Live(const Entry& e, uint32_t now) const { return e.used && now - e.tick < lifetime_; }

 private:
  std::vector<Entry> entries_;
  int cursor_ = 0;
  uint32_t lifetime_;
};
