/*
 * Duplicates widgets through their class's factory: copy calls clone, then replaces the fresh key
 * with its own. Only the key is carried over here, and a missing factory gives null.
 */
#include "platform/tessera/Widget.h"

#include "platform/tessera/Factory.h"

namespace Tessera {

Widget::~Widget() = default;

Widget* Widget::copy() const {
  Widget* w = clone();
  if (w) w->setKey(key_);
  return w;
}

Widget* Widget::clone() const {
  Factory* f = factory();
  Widget* w = f ? f->create() : nullptr;
  if (w) w->setKey(WidgetKey(UniqueNumber::generate().value()));
  return w;
}

void Widget::setKey(WidgetKey key) { key_ = key; }

ClassKey Widget::classKey() { return ClassKey(0x3A4AAA9E5C0F71D3ull); }
const char* Widget::className() { return "Widget"; }
ClassKey Widget::typeKey() { return ClassKey(); }

}  // namespace Tessera
