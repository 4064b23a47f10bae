#include "platform/app/MessageBoxWait.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace papp {
namespace {

volatile sig_atomic_t g_endSignal = 0;
void OnEndSignal(int sig) { g_endSignal = sig; }

// What the box's thread uses: its own copy, as a box that cannot be ended outlives the call.
struct Aside {
  std::string title, message;
  std::vector<std::string> labels;
  std::vector<SDL_MessageBoxButtonData> buttons;
  SDL_MessageBoxData box{};
  std::atomic<pid_t> thread{0};
  std::atomic<bool> done{false};
  int result = -1;
  int answer = -1;
};

std::shared_ptr<Aside> CopyOf(const SDL_MessageBoxData& box, int answer) {
  auto a = std::make_shared<Aside>();
  a->title = box.title ? box.title : "";
  a->message = box.message ? box.message : "";
  for (int i = 0; i < box.numbuttons; ++i) {
    a->labels.emplace_back(box.buttons[i].text ? box.buttons[i].text : "");
    a->buttons.push_back(box.buttons[i]);
  }
  for (size_t i = 0; i < a->buttons.size(); ++i) a->buttons[i].text = a->labels[i].c_str();
  a->box = box;
  a->box.title = a->title.c_str();
  a->box.message = a->message.c_str();
  a->box.buttons = a->buttons.data();
  a->answer = answer;
  return a;
}

// The box's own processes are the children of the thread that shows it.
void EndBoxProcesses(pid_t thread) {
  if (thread <= 0) return;
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  long pid = 0;
  while (std::fscanf(f, "%ld", &pid) == 1)
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);  // it inherited the handler below: TERM would not end it
  std::fclose(f);
}

}  // namespace

int ShowMessageBoxAside(const SDL_MessageBoxData& box, int* answer, MessageBoxIdle idle, int* endSignal) {
  *endSignal = 0;
  // The idle work does not show boxes; one that does waits for its answer in place.
  static bool inside = false;
  if (inside) return SDL_ShowMessageBox(&box, answer);
  inside = true;
  g_endSignal = 0;
  struct sigaction mine {}, oldTerm{}, oldInt{};
  mine.sa_handler = OnEndSignal;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, &oldTerm);
  sigaction(SIGINT, &mine, &oldInt);

  std::shared_ptr<Aside> a = CopyOf(box, *answer);
  std::thread shower([a] {
    a->thread = static_cast<pid_t>(syscall(SYS_gettid));
    a->result = SDL_ShowMessageBox(&a->box, &a->answer);
    a->done = true;
  });
  using Clock = std::chrono::steady_clock;
  Clock::time_point giveUp{};
  while (!a->done) {
    if (idle) idle();
    if (g_endSignal) {
      // Again on every pass: the box's process may not be started yet when the signal comes.
      if (giveUp == Clock::time_point{}) giveUp = Clock::now() + std::chrono::seconds(2);
      EndBoxProcesses(a->thread);
      if (Clock::now() > giveUp) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int result = -1;
  if (a->done) {
    shower.join();
    result = a->result;
    *answer = a->answer;
  } else {
    // A box shown in this process itself cannot be taken down from outside: it stays until the end.
    std::fprintf(stderr, "[%s] the box stays on the display: it could not be closed\n", a->title.c_str());
    shower.detach();
  }
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  *endSignal = g_endSignal;
  inside = false;
  return result;
}

}  // namespace papp
