#pragma once
// The interface of libhwgcweb.so, the web engine module that hwgchan loads at run time (a program
// linked to the engine does not start where the engine is missing). Plain C entry: one table.
class wxWindow;

struct HwgcWebApi {
  int version;  // kHwgcWebApiVersion
  wxWindow* (*create)(wxWindow* parent);
  void (*navigate)(wxWindow* view, const char* address);
  void (*back)(wxWindow* view);
  void (*forward)(wxWindow* view);
  void (*reload)(wxWindow* view);
  bool (*canBack)(wxWindow* view);
  bool (*canForward)(wxWindow* view);
};

constexpr int kHwgcWebApiVersion = 1;
constexpr const char* kHwgcWebModule = "libhwgcweb.so";
constexpr const char* kHwgcWebEntry = "HWGCWeb_Api";
using HwgcWebApiFn = const HwgcWebApi* (*)();
