/*
 * Collects one message's bytes in memory and hands them to the link as a single frame on release,
 * at the latest in the destructor.
 */
#include "platform/tessera/OutMessage.h"

#include "platform/tessera/FrameReader.h"
#include "platform/tessera/Link.h"

namespace Tessera {

OutMessage::OutMessage(std::shared_ptr<Link> link, uint8_t messageId)
    : link_(std::move(link)), messageId_(messageId) {
  setLimit(FrameReader::kMaxFrame - 1);
}

OutMessage::OutMessage(OutMessage&& other) noexcept
    : OutStream(std::move(other)), link_(std::move(other.link_)), messageId_(other.messageId_),
      released_(other.released_) {
  other.released_ = true;
}

OutMessage::~OutMessage() { release(); }

bool OutMessage::release() {
  if (released_) return false;
  // Set before the send, so a second call, the destructor's included, returns false without
  // sending again.
  released_ = true;
  const bool sent = link_ && link_->sendFrame(messageId_, bytes().data(), bytes().size());
  link_.reset();
  return sent;
}

}  // namespace Tessera
