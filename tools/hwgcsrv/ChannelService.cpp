/*
 * Passes messages to an optional recorder and sends out a filled outbox, its messages before its
 * drops.
 */
#include "ChannelService.h"

void MessageTap::set(Recorder recorder) {
  std::lock_guard<std::mutex> hold(mutex_);
  recorder_ = std::move(recorder);
}

bool MessageTap::active() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<bool>(recorder_);
}

void MessageTap::record(uint8_t messageId, const std::vector<uint8_t>& payload) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The recorder runs with the mutex held, so its calls never overlap, but one that calls back
  // into the tap would deadlock.
  if (recorder_) recorder_(messageId, payload);
}

void ChannelService::onReject(const std::string& address) {
  context_.log.line("%s refused a connection from %s: too many", name_, address.c_str());
}

void ChannelService::deliver(Outbox& box) {
  const bool tapped = context_.tap.active();
  for (const Outbox::Message& m : box.messages) {
    Tessera::OutMessage out = send(m.conn, m.id);
    out.streamOutRaw(m.bytes->data(), m.bytes->size());
    out.release();
    if (tapped) context_.tap.record(m.id, *m.bytes);
  }
  // Drops come last, so that messages queued for such a connection are sent before it is removed.
  for (uint32_t conn : box.drops) {
    context_.log.line("%s %u dropped", name_, conn);
    removeClient(conn);
  }
}
