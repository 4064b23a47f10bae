/*
 * Fetches http pages with libcurl and reduces each outcome to a FetchedPage. PageLoad starts
 * detached threads that share one State; each draws an address index, runs FetchPage and files the
 * result in the slot of that index. FetchPage drives its transfer through the multi interface so
 * that it can look at the cancel flag between waits. The owner polls done() and then calls take(),
 * while the destructor merely raises the flag and does not wait.
 */
#include "channel/PageFetch.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace channel {
namespace {

bool CurlStarted() {
  // A function-local static is initialised once even when several threads call at the same time,
  // and the result is kept for later calls.
  static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return started;
}

// A server's character set, where its header names one: the window reads the page by it. Only a
// plain name is kept, so nothing else of the header reaches the window's type.
std::string CharsetOf(const std::string& parameters) {
  for (size_t at = 0; at < parameters.size();) {
    size_t end = parameters.find(';', at);
    if (end == std::string::npos) end = parameters.size();
    std::string p = parameters.substr(at, end - at);
    // After the last parameter this steps past the end of the string, which ends the loop.
    at = end + 1;
    p.erase(0, p.find_first_not_of(" \t"));
    if (p.size() < 8 || strncasecmp(p.c_str(), "charset=", 8) != 0) continue;
    std::string name = p.substr(8);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    const bool plain = !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
             c == '.' || c == ':';
    });
    // The first charset parameter decides: if its name is not plain, later ones are not tried.
    return plain ? name : std::string();
  }
  return {};
}

// What Collect needs for one transfer; tooLarge records why it stopped.
struct Sink {
  std::string* body;
  size_t maxBytes;
  bool tooLarge = false;
};

size_t Collect(char* data, size_t size, size_t count, void* to) {
  auto* sink = static_cast<Sink*>(to);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->maxBytes) {
    sink->tooLarge = true;
    // A count other than the one offered makes libcurl abort with a write error. The flag tells
    // that apart from other failures.
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

}  // namespace

// For example, 'text/html; charset="utf-8"; x=1' becomes 'text/html; charset=utf-8', while
// 'image/png; x=1' becomes 'image/png'.
std::string PageTypeOf(const std::string& contentType) {
  const size_t semicolon = contentType.find(';');
  std::string type = contentType.substr(0, semicolon);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  if (semicolon == std::string::npos || strncasecmp(type.c_str(), "text/", 5) != 0) return type;
  const std::string charset = CharsetOf(contentType.substr(semicolon + 1));
  return charset.empty() ? type : type + "; charset=" + charset;
}

bool ReadsAsUtf8(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // The number of bytes that must follow the first one.
    size_t more;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the byte after the first
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;       // no overlong forms
      else if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      else if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    // Catches a sequence cut off by the end and guards the reads below. E2 82 alone has 2 bytes
    // left with 2 to follow and fails; E2 82 AC has 3 and passes.
    if (n - i <= more) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k <= more; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

FetchedPage FetchPage(const std::string& address, PageClock::time_point deadline, size_t maxBytes, const std::atomic<bool>& cancel) {
  FetchedPage out;
  // The scheme is matched without case. A libcurl that could not start is reported with this same
  // result.
  if (address.size() < 7 || ::strncasecmp(address.c_str(), "http://", 7) != 0 || !CurlStarted()) {
    out.result = FetchedPage::Result::NotHttp;
    out.error = "not an http address";
    return out;
  }
  if (cancel.load()) {
    out.result = FetchedPage::Result::Cancelled;
    out.error = "no longer wanted";
    return out;
  }
  const long long leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PageClock::now()).count();
  // Zero must not get through, because libcurl takes a timeout of 0 as no limit. Less than a full
  // millisecond is cut to 0 and counts as over.
  if (leftMs <= 0) {
    out.result = FetchedPage::Result::TimedOut;
    out.error = "the page's time was up before it was asked for";
    return out;
  }
  CURL* curl = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!curl || !multi) {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    out.error = "no libcurl handle";
    return out;
  }
  Sink sink{&out.body, maxBytes};
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost");
  // Without this, libcurl may use signals for time-outs, which does not suit a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // The whole fetch, from the name look-up to the last byte.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(leftMs));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(leftMs));
  // Refuses a reply whose announced length is too large; Collect catches those that announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_multi_add_handle(multi, curl);
  bool cancelled = false;
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || !running) break;
    if (cancel.load()) {
      cancelled = true;
      break;
    }
    // Waits for traffic but at most 100 ms, which bounds how long a cancel goes unseen here.
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  // Stays a failure if the loop ended without a finished transfer.
  CURLcode rc = CURLE_FAILED_INIT;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE) rc = m->data.result;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_OK) {
    const char* type = nullptr;
    // The type's text belongs to the curl handle, so it is copied before the clean-up below.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) out.type = PageTypeOf(type);
  }
  curl_multi_remove_handle(multi, curl);
  curl_easy_cleanup(curl);
  curl_multi_cleanup(multi);
  using R = FetchedPage::Result;
  // The order matters: a cancelled transfer has no result code of its own, and one stopped by
  // Collect carries only a general write error.
  if (cancelled) {
    out.result = R::Cancelled;
    out.error = "no longer wanted";
  } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    out.result = R::TooLarge;
    out.error = "larger than " + std::to_string(maxBytes) + " bytes";
  }
  else if (rc == CURLE_OK)
    out.result = R::Ok;
  else if (rc == CURLE_OPERATION_TIMEDOUT)
    out.result = R::TimedOut;
  else
    out.result = R::Failed;
  if (out.result != R::Ok) {
    // A part of a page is not handed on.
    out.body.clear();
    if (out.error.empty()) out.error = rc == CURLE_HTTP_RETURNED_ERROR ? "HTTP " + std::to_string(status) : curl_easy_strerror(rc);
  }
  return out;
}

// Owned jointly by the PageLoad and its threads. The mutex guards done, pages and left; next and
// cancel are atomic and used without it.
struct PageLoad::State {
  std::atomic<bool> cancel{false};
  mutable std::mutex mutex;
  bool done = false;
  std::vector<FetchedPage> pages;
  std::atomic<size_t> next{0};
  size_t left = 0;
};

PageLoad::PageLoad(std::vector<std::string> addresses, PageClock::time_point deadline, int atOnce) : state_(std::make_shared<State>()) {
  CurlStarted();  // on the caller's thread, before any fetch
  const size_t count = addresses.size();
  state_->pages.resize(count);
  state_->left = count;
  // With no addresses there is no thread to set this.
  if (count == 0) state_->done = true;
  auto list = std::make_shared<const std::vector<std::string>>(std::move(addresses));
  // Each thread takes the next address not yet taken; they hold the state alone once this object
  // is gone.
  for (size_t i = 0; i < std::min(count, size_t(std::max(atOnce, 1))); ++i) {
    std::thread([state = state_, list, deadline] {
      for (;;) {
        const size_t next = state->next++;
        if (next >= list->size()) return;
        FetchedPage page = FetchPage((*list)[next], deadline, kMaxBytes, state->cancel);
        // Locked only after the fetch, so done() does not wait for the network.
        std::lock_guard<std::mutex> hold(state->mutex);
        state->pages[next] = std::move(page);
        if (--state->left == 0) state->done = true;
      }
    }).detach();
  }
}

// Addresses not yet started still get drawn, but FetchPage returns at once for them.
PageLoad::~PageLoad() { state_->cancel = true; }

bool PageLoad::done() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->done;
}

// Moves the results out, so a second call gets none. Before done is set, threads would still write
// to slots of the emptied vector.
std::vector<FetchedPage> PageLoad::take() {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return std::move(state_->pages);
}

}  // namespace channel
