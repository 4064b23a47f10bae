#pragma once
// A web server on 127.0.0.1 for the tests of the channel client's pages, whose answer to each request
// follows a plan: the page at once or once release() is called, nothing at all (it holds the connection), the
// page's header and then one byte now and then (it trickles), a close without an answer, or more than
// a page may hold. Each connection has a thread of its
// own; the held ones go when the client goes, when release() is called or when the server is
// destroyed.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PageServer {
 public:
  enum class Answer { Page, Late, Hang, Trickle, Close, TooLarge };

  // answers[i] answers the i-th request, the last one every request after it.
  explicit PageServer(std::vector<Answer> answers, std::string page = "<html><body bgcolor=\"#406080\">a page</body></html>");
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  bool ok() const { return port_ > 0; }
  std::string url(const std::string& path = "/page.html") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Requests read so far, and connections held now (hanging or trickling).
  int requests() const { return requests_.load(); }
  int held() const { return held_.load(); }
  // When set (before the first request): the file "<folder>/request-N" appears once the N-th request
  // (from 1) is read, "<folder>/answered-N" once its connection is done with.
  void markIn(const std::string& folder) { markFolder_ = folder; }
  // A file that a request for this path gets in place of the page, where the plan says the page
  // (before the first request).
  void serve(const std::string& path, const std::string& type, const std::string& body) { files_[path] = {type, body}; }
  // The held connections close.
  void release();
  // One byte every this many ms while trickling.
  static constexpr int kTrickleMs = 100;

 private:
  void accept();
  void answer(int fd, int index);

  std::vector<Answer> answers_;
  std::string page_, markFolder_;
  std::map<std::string, std::pair<std::string, std::string>> files_;  // path: type, body
  int listen_ = -1, port_ = 0;
  std::atomic<int> requests_{0}, held_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool letGo_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace testsupport
