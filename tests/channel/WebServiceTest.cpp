// The channel server's static pages: answers to requests, the bounds of what it reads, and clients
// served side by side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "RequestLog.h"
#include "WebService.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace {
const std::string kPages = std::string(KORV_CHANNEL_DATA) + "/pages";

std::string Get(const std::string& line, std::string* logged) { return web::Answer(line + "\r\nHost: x\r\n\r\n", kPages, logged); }
}  // namespace

TEST(WebService, AnswersFilesOfTheFolderOnly) {
  struct Case {
    const char* request;
    const char* status;
    bool body;
    const char* logged;
  } cases[] = {
      // The user key in the query never reaches the log.
      {"GET /home.html?id=K3Y&language=0 HTTP/1.1", "HTTP/1.0 200 OK", true, "web GET /home.html?id=*&language=0: 200"},
      {"GET /forum.html?language=1&id=K3Y&id=K3Y HTTP/1.1", "HTTP/1.0 200 OK", true, "web GET /forum.html?language=1&id=*&id=*: 200"},
      {"GET /?id=&kid=1 HTTP/1.1", "HTTP/1.0 200 OK", true, "web GET /?id=&kid=1: 200"},
      {"HEAD /forum.html HTTP/1.0", "HTTP/1.0 200 OK", false, "web HEAD /forum.html: 200"},
      {"GET / HTTP/1.0", "HTTP/1.0 200 OK", true, "web GET /: 200"},
      {"GET /newlogin HTTP/1.0", "HTTP/1.0 200 OK", true, "web GET /newlogin: 200"},
      {"GET /missing.html HTTP/1.0", "HTTP/1.0 404 Not Found", true, "web GET /missing.html: 404"},
      {"GET /../server-seed.ini HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"GET /..%2fserver-seed.ini HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"GET //etc/passwd HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"GET /.hidden HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"POST /home.html HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"GET home.html HTTP/1.0", "HTTP/1.0 404", true, nullptr},
      {"HEAD\r/ HTTP/1.0", "HTTP/1.0 404", true, nullptr},  // words apart by spaces only
      {"GET /home.html\x01\x7f HTTP/1.0", "HTTP/1.0 404", true, "web GET /home.html??: 404"},
  };
  for (const Case& c : cases) {
    std::string logged;
    const std::string answer = Get(c.request, &logged);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.request << "\n" << answer;
    const size_t end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.request;
    EXPECT_EQ(answer.size() > end + 4, c.body) << c.request;
    if (c.logged) {
      EXPECT_EQ(logged, c.logged) << c.request;
    }
  }
  std::string logged;
  EXPECT_NE(Get("GET /home.html HTTP/1.0", &logged).find("bgcolor=\"#204080\""), std::string::npos);
}

TEST(WebService, ARequestIsReadWithinItsBounds) {
  using web::Reading;
  const std::string line = "GET /home.html HTTP/1.0\r\n";
  struct Case {
    std::string received;
    Reading state;
  } cases[] = {
      {"", Reading::kMore},
      {"GET /home", Reading::kMore},
      {line, Reading::kMore},  // a peer that goes now has cut it off
      {line + "Host: x\r\n\r\n", Reading::kComplete},
      {line + "\r\n" + "GET /next HTTP/1.0", Reading::kComplete},  // what follows the request is not read
      {"GET /" + std::string(web::kMaxRequestLine, 'a'), Reading::kBroken},  // no need to wait for its end
      {"GET /" + std::string(web::kMaxRequestLine, 'a') + " HTTP/1.0\r\n\r\n", Reading::kBroken},
      {line + std::string(web::kMaxHeaderBytes + 10, 'h'), Reading::kBroken},
      {line + std::string(web::kMaxHeaderBytes + 10, 'h') + "\r\n\r\n", Reading::kBroken},
      {line + std::string(web::kMaxHeaderBytes - 10, 'h') + "\r\n\r\n", Reading::kComplete},
  };
  for (const Case& c : cases) EXPECT_EQ(web::Check(c.received), c.state) << c.received.size() << " bytes";
}

// A client that connects and says nothing yet, or sends its request slowly, holds up no other
// request, and is answered in its turn when the rest of its request comes.
TEST(WebService, ASilentClientHoldsUpNobody) {
  RequestLog log;
  ASSERT_TRUE(log.open(testsupport::TestOutputDir("channel") + "/web-service.log"));
  WebService service(log);
  std::string error;
  ASSERT_TRUE(service.start(0, kPages, &error)) << error;
  auto connect = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(service.port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    return fd;
  };
  auto send = [](int fd, const std::string& bytes) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  };
  // The whole answer, up to the server's close.
  auto answer = [](int fd) {
    std::string got;
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, testsupport::kWaitMs) <= 0) return got + "(no close)";
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return got;
      got.append(buffer, size_t(n));
    }
  };
  const int silent = connect();
  const int slow = connect();
  send(slow, "GET /forum.html HT");
  const int quick = connect();
  send(quick, "GET /home.html HTTP/1.0\r\n\r\n");
  EXPECT_EQ(answer(quick).rfind("HTTP/1.0 200 OK", 0), 0u);
  // The other two are still open, waiting for the rest of their requests.
  for (int fd : {silent, slow}) {
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
  send(slow, "TP/1.0\r\n\r\n");
  EXPECT_NE(answer(slow).find("<title>Forum</title>"), std::string::npos);
  send(silent, "HEAD / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(answer(silent).rfind("HTTP/1.0 200 OK", 0), 0u);
  for (int fd : {silent, slow, quick}) ::close(fd);
  service.stop();
}
