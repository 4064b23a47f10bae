#pragma once
// The stream that send() gives: what is written becomes one message, sent when the stream is
// released (or goes out of scope). A message for a connection that is gone is dropped. Writing past
// the largest frame throws FileError.
#include <cstdint>
#include <memory>

#include "platform/tessera/OutStream.h"

namespace Tessera {

class Link;

class OutMessage : public OutStream {
 public:
  OutMessage(std::shared_ptr<Link> link, uint8_t messageId);
  OutMessage(OutMessage&& other) noexcept;
  OutMessage& operator=(OutMessage&&) = delete;
  ~OutMessage() override;

  // Sends now (a server queues what the socket does not take at once); false when the connection
  // is gone or could not take it. Later calls do nothing.
  bool release();

 private:
  std::shared_ptr<Link> link_;
  uint8_t messageId_;
  bool released_ = false;
};

}  // namespace Tessera
