/*
 * Maps each class key to a list of registered factories, newest last, under one mutex. Lookups
 * take the newest, so registering another factory under the same key hides the earlier one until
 * the newer is unregistered. The registry holds plain pointers and owns no factory; a factory
 * takes itself out in its destructor.
 */
#include "platform/tessera/Factory.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/tessera/Widget.h"

namespace Tessera {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<uint64_t, std::vector<Factory*>> byClass;  // the last registered answers
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: plug-ins unregister at unload
  return *registry;
}

}  // namespace

Factory::~Factory() {
  if (registered_) unregisterFactory(typeKey_, classKey_);
}

void Factory::registerFactory(const char* name, ClassKey typeKey, ClassKey classKey) {
  // An object has one entry at a time. The old one goes before the stored keys are overwritten,
  // since unregisterFactory compares against them.
  if (registered_) unregisterFactory(typeKey_, classKey_);
  name_ = name ? name : "";
  typeKey_ = typeKey;
  classKey_ = classKey;
  registered_ = true;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  r.byClass[classKey.value()].push_back(this);
}

void Factory::unregisterFactory(ClassKey typeKey, ClassKey classKey) {
  if (!registered_ || !(typeKey == typeKey_) || !(classKey == classKey_)) return;
  registered_ = false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.byClass.find(classKey.value());
  if (it == r.byClass.end()) return;
  it->second.erase(std::remove(it->second.begin(), it->second.end(), this), it->second.end());
  // Empty lists must go, because find calls back() on the list it meets.
  if (it->second.empty()) r.byClass.erase(it);
}

Factory* Factory::find(ClassKey classKey) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.byClass.find(classKey.value());
  return it == r.byClass.end() ? nullptr : it->second.back();
}

Widget* Factory::createWidget(ClassKey classKey) {
  Factory* f = find(classKey);
  // find has released the mutex by now, so a constructor run by create may use the registry
  // itself.
  return f && !f->isAbstract() ? f->create() : nullptr;
}

Widget* Factory::createWidget(ClassKey classKey, void* argument) {
  Factory* f = find(classKey);
  return f && !f->isAbstract() ? f->create(argument) : nullptr;
}

ClassKey Factory::classKey() const { return classKey_; }
const char* Factory::className() const { return name_.c_str(); }
ClassKey Factory::typeKey() const { return typeKey_; }

}  // namespace Tessera
