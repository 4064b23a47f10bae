#pragma once
// Factories make widgets by class key. A factory object registers itself under its class key (and
// the type key of the class's base); createWidget asks the factory registered last under a key.
// The registry is one object per process (this library is shared), so a factory registered by a
// loaded plug-in serves the program that loaded it.
#include <new>
#include <string>

#include "platform/tessera/UniqueNumber.h"

namespace Tessera {

class Widget;

class Factory {
 public:
  Factory() = default;
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;
  // A factory that is still registered unregisters itself.
  virtual ~Factory();

  void registerFactory(const char* name, ClassKey typeKey, ClassKey classKey);
  void unregisterFactory(ClassKey typeKey, ClassKey classKey);

  // A new widget from the factory registered under classKey; null when none is, when it is
  // abstract, or when it makes none.
  static Widget* createWidget(ClassKey classKey);
  static Widget* createWidget(ClassKey classKey, void* argument);
  // The factory registered under classKey, or null.
  static Factory* find(ClassKey classKey);

  // What the factory was registered as.
  virtual ClassKey classKey() const;
  virtual const char* className() const;
  virtual ClassKey typeKey() const;
  virtual Widget* create() = 0;
  virtual Widget* create(void* argument) = 0;
  virtual bool isAbstract() const = 0;

 private:
  std::string name_;
  ClassKey typeKey_, classKey_;
  bool registered_ = false;
};

// The factory of a class that is never made (an interface).
class AbstractFactory : public Factory {
 public:
  Widget* create() override { return nullptr; }
  Widget* create(void*) override { return nullptr; }
  bool isAbstract() const override { return true; }
};

// The factory of a concrete class T with a default constructor; the argument is ignored, and a
// failed allocation or constructor gives no object.
template <class T>
class ConcreteFactory : public Factory {
 public:
  Widget* create() override {
    try {
      return new T();
    } catch (...) {
      return nullptr;
    }
  }
  Widget* create(void*) override { return create(); }
  bool isAbstract() const override { return false; }
};

}  // namespace Tessera
