// A plug-in's worth of factories for the factory tests, built twice with different keys: loading
// the library registers its widget class, unloading it unregisters the class.
#include "platform/tessera/Factory.h"
#include "platform/tessera/Widget.h"

namespace {

class ModuleWidget : public Tessera::Widget {
 public:
  Tessera::Factory* factory() const override;
  void setContext(void*) override {}
};

Tessera::ConcreteFactory<ModuleWidget> gFactory;

struct Registration {
  Registration() {
    gFactory.registerFactory(FACTORY_MODULE_NAME, Tessera::Widget::classKey(), Tessera::ClassKey(FACTORY_MODULE_KEY));
  }
  ~Registration() { gFactory.unregisterFactory(Tessera::Widget::classKey(), Tessera::ClassKey(FACTORY_MODULE_KEY)); }
} gRegistration;

Tessera::Factory* ModuleWidget::factory() const { return &gFactory; }

}  // namespace
