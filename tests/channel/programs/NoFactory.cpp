// libNoFactory.so: a library that loads but registers nothing under the plug-in class key.
extern "C" __attribute__((visibility("default"))) int NoFactoryLoaded() { return 1; }
