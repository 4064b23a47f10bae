/*
 * Exercises the process-wide widget registry with a concrete factory, abstract factories and two
 * shared libraries loaded at run time. Registering and unregistering take a pair of keys, while
 * lookup and creation go by the class key alone. Because the registry outlives each test, every
 * registration must be gone by the end of its test: by an explicit call, by the factory's
 * destruction or by unloading its library.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/tessera/Factory.h"
#include "platform/tessera/Widget.h"

using namespace Tessera;

namespace {

constexpr ClassKey kPlainKey(0x1111000000000001ull);
constexpr ClassKey kInterfaceKey(0x1111000000000002ull);

class Plain : public Widget {
 public:
  Factory* factory() const override;
  void setContext(void*) override {}
};

// Built on first use and the same object on every call, so the tests can compare its address with
// what find() and factory() return.
ConcreteFactory<Plain>& PlainFactory() {
  static ConcreteFactory<Plain> f;
  return f;
}
Factory* Plain::factory() const { return &PlainFactory(); }

}  // namespace

TEST(Factory, CreatesByClassKeyWhileRegistered) {
  EXPECT_EQ(Factory::createWidget(kPlainKey), nullptr);  // an unknown key gives none
  PlainFactory().registerFactory("Plain", Widget::classKey(), kPlainKey);
  EXPECT_EQ(Factory::find(kPlainKey), &PlainFactory());
  EXPECT_STREQ(PlainFactory().className(), "Plain");
  EXPECT_EQ(PlainFactory().typeKey(), Widget::classKey());
  EXPECT_EQ(PlainFactory().classKey(), kPlainKey);
  EXPECT_FALSE(PlainFactory().isAbstract());

  std::unique_ptr<Widget> a(Factory::createWidget(kPlainKey));
  std::unique_ptr<Widget> b(Factory::createWidget(kPlainKey, reinterpret_cast<void*>(0x1234)));  // ignored
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Each creation gives a new object that the caller owns.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->factory(), &PlainFactory());
  a->setKey(WidgetKey(77));
  std::unique_ptr<Widget> copy(a->copy()), clone(a->clone());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(copy->key(), WidgetKey(77));
  // copy() carries the key over, while clone() yields a widget without it.
  EXPECT_FALSE(clone->key() == WidgetKey(77));

  // The factory is a static that lives until the program exits, so nothing else would take this
  // registration out before the next test.
  PlainFactory().unregisterFactory(Widget::classKey(), kPlainKey);
  EXPECT_EQ(Factory::createWidget(kPlainKey), nullptr);
  EXPECT_EQ(Factory::find(kPlainKey), nullptr);
}

TEST(Factory, AbstractFactoriesCreateNothing) {
  AbstractFactory iface;
  iface.registerFactory("Interface", Widget::classKey(), kInterfaceKey);
  EXPECT_EQ(Factory::find(kInterfaceKey), &iface);
  EXPECT_TRUE(iface.isAbstract());
  EXPECT_EQ(Factory::createWidget(kInterfaceKey), nullptr);
  EXPECT_EQ(Factory::createWidget(kInterfaceKey, nullptr), nullptr);
  // A factory that goes away while registered takes its registration with it.
  {
    AbstractFactory shadow;
    shadow.registerFactory("Shadow", Widget::classKey(), kInterfaceKey);
    EXPECT_EQ(Factory::find(kInterfaceKey), &shadow);  // the last registered answers
  }
  // The earlier registration under the same key was only covered by the newer one, and it answers
  // again once that is gone.
  EXPECT_EQ(Factory::find(kInterfaceKey), &iface);
  iface.unregisterFactory(ClassKey(1), kInterfaceKey);  // another pair: not this registration
  EXPECT_EQ(Factory::find(kInterfaceKey), &iface);
}

TEST(Factory, TwoLoadedLibrariesRegisterInTheOneRegistry) {
  struct Module {
    const char* path;
    ClassKey key;
    const char* name;
  } modules[] = {{FACTORY_MODULE_A, ClassKey(0xA0A0A0A0A0A0A0A0ull), "ModuleA"},
                 {FACTORY_MODULE_B, ClassKey(0xB0B0B0B0B0B0B0B0ull), "ModuleB"}};
  void* handles[2] = {};
  for (int i = 0; i < 2; ++i) {
    // The key must be unknown before loading, which shows that loading the library is what
    // registers the factory.
    EXPECT_EQ(Factory::createWidget(modules[i].key), nullptr);
    handles[i] = dlopen(modules[i].path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handles[i], nullptr) << dlerror();
  }
  for (const Module& m : modules) {
    SCOPED_TRACE(m.name);
    std::unique_ptr<Widget> w(Factory::createWidget(m.key));
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->factory()->className(), m.name);
  }
  // Each widget from the loop above is already destroyed, so no object still needs the code of the
  // first library when it is unloaded.
  dlclose(handles[0]);
  EXPECT_EQ(Factory::createWidget(modules[0].key), nullptr);
  std::unique_ptr<Widget> still(Factory::createWidget(modules[1].key));
  EXPECT_NE(still, nullptr);
  // The widget's code lives in the second library, so it has to be destroyed before that library
  // is unloaded.
  still.reset();
  dlclose(handles[1]);
  EXPECT_EQ(Factory::createWidget(modules[1].key), nullptr);
}
