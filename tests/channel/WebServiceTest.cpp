// The channel server's static pages: answers to requests, and the bounds of what it reads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "WebService.h"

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

TEST(WebService, ARequestPastItsBoundsIsClosed) {
  struct Case {
    std::string request;
    bool read;
  } cases[] = {
      {"GET /home.html HTTP/1.0\r\nHost: x\r\n\r\n", true},
      {"GET /" + std::string(web::kMaxRequestLine, 'a') + " HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n" + std::string(web::kMaxHeaderBytes + 10, 'h') + "\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n", false},  // cut off: the peer closes before the end of the headers
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::thread writer([&] {
      (void)!::send(pair[1], c.request.data(), c.request.size(), MSG_NOSIGNAL);
      ::shutdown(pair[1], SHUT_WR);
    });
    std::string request;
    EXPECT_EQ(web::ReadRequest(pair[0], &request), c.read) << c.request.size() << " bytes";
    writer.join();
    ::close(pair[0]);
    ::close(pair[1]);
  }
}
