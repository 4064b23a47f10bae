#pragma once
// The library's text: built from a printf-style format, appended to, cleared and copied.
#include <cstddef>
#include <string>

namespace Tessera {

class String {
 public:
  String() = default;
  String(const char* text) : text_(text ? text : "") {}  // NOLINT: texts convert as they do in the callers
  String(const char* text, size_t size) : text_(text, size) {}
  String(const std::string& text) : text_(text) {}  // NOLINT

  // Replaces the text with the formatted one.
  void format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static String printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  void append(const char* text);
  void append(const String& text) { text_ += text.text_; }
  void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void clear() { text_.clear(); }
  void copy(const String& other) { text_ = other.text_; }

  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  bool operator==(const String& o) const { return text_ == o.text_; }
  bool operator==(const char* o) const { return text_ == (o ? o : ""); }

 private:
  std::string text_;
};

}  // namespace Tessera
