#pragma once
// The base of every object that a factory makes by class key. The virtual operations keep this
// order: the plug-in interface of the channel client is built on it, slot for slot.
#include "platform/tessera/Referenced.h"
#include "platform/tessera/UniqueNumber.h"

namespace Tessera {

class Factory;

class Widget : public Referenced {
 public:
  Widget() = default;
  Widget(const Widget&) = default;
  Widget& operator=(const Widget&) = default;
  ~Widget() override;

  // The factory of the object's class.
  virtual Factory* factory() const = 0;
  // Hands the object a context of its owner; the channel client never calls it.
  virtual void setContext(void* context) = 0;
  // A new object of the same class made by its factory that carries this one's key (copy) or a
  // fresh key (clone); null when the factory makes none.
  virtual Widget* copy() const;
  virtual Widget* clone() const;
  virtual void setKey(WidgetKey key);

  WidgetKey key() const { return key_; }
  static ClassKey classKey();
  static const char* className();
  static ClassKey typeKey();  // the key of the base type: none

 private:
  WidgetKey key_;
};

}  // namespace Tessera
