#pragma once
// A tiny append-only text log: one line per call, the file opened and closed each time, so
// nothing stays open. Lines beginning with "!" can also be shown in a message box.
class SimpleLogFile {
 public:
  static constexpr int kMaxPath = 260;
  static constexpr int kFormatBufferSize = 2048;

  SimpleLogFile();
  virtual ~SimpleLogFile();
  SimpleLogFile(const SimpleLogFile&) = delete;
  SimpleLogFile& operator=(const SimpleLogFile&) = delete;

  // A path of 260 characters or more is ignored. With truncate the file is emptied.
  void open(const char* path, int truncate, int enable);
  void enable() { enabled_ = 1; }
  void disable() { enabled_ = 0; }
  void truncate();
  void write(const char* text);
  // Longer results are cut at the buffer size.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  void set_message_boxes(int on) { messageBoxes_ = on; }
  int is_open() const { return opened_; }
  int is_enabled() const { return enabled_; }

  // Where "!" lines are shown; tests replace it.
  using MessageBoxFn = void (*)(const char* title, const char* text);
  static void set_message_box_handler(MessageBoxFn fn);

 private:
  int messageBoxes_ = 1;
  char path_[kMaxPath] = {};
  int enabled_ = 0;
  int opened_ = 0;
};
