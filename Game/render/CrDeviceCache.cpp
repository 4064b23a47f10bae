// "cr_cache.bin": the device list of the last enumeration, so that later starts skip it. Every
// record is stored as its fixed-size image; link fields are 4 bytes and carry no meaning, except
// that a non-zero GUID pointer says the driver has a GUID.
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/CrRenderer.h"
#include "services/CLogManager.h"

using namespace d3d7;

namespace {

// Counts beyond these are no machine's: such a file is damaged and treated as stale.
constexpr uint32_t kMaxDrivers = 16, kMaxDevices = 32, kMaxFormats = 256, kMaxModes = 1024,
                   kMaxValues = 64;

class Writer {
 public:
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool U32(uint32_t* v) {
    if (bytes_.size() - pos_ < 4) return false;
    const uint8_t* b = &bytes_[pos_];
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    pos_ += 4;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(out, &bytes_[pos_], n);
    pos_ += n;
    return true;
  }
  // A bounded count: false when missing or above the limit.
  bool Count(uint32_t* v, uint32_t limit) { return U32(v) && *v <= limit; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

uint32_t LinkWord(const void* p) { return p ? 1u : 0u; }

// The identifier's fields end before its trailing padding, whose bytes are whatever the memory held:
// only the fields are compared, and the padding is written as zeros.
constexpr size_t kIdentifierFieldBytes = offsetof(DeviceIdentifier, whqlLevel) + sizeof(uint32_t);
static_assert(kIdentifierFieldBytes <= sizeof(DeviceIdentifier));

// Reads the identifier of a driver, creating and releasing a DirectDraw object on its GUID.
bool DriverIdentifier(const DDDeviceInfo* driver, DeviceIdentifier* out) {
  DirectDraw* dd = nullptr;
  if (Failed(DirectDrawCreateEx(driver->guidPtr, &dd)) || !dd) return false;
  HResult hr = dd->GetDeviceIdentifier(out, 0);
  dd->Release();
  return !Failed(hr);
}

void WriteFormats(Writer* w, const PixelFormatInfo* list) {
  uint32_t n = 0;
  for (const PixelFormatInfo* p = list; p; p = p->next) ++n;
  w->U32(n);
  for (const PixelFormatInfo* p = list; p; p = p->next) {
    w->Bytes(&p->format, sizeof(p->format));
    w->U32(LinkWord(p->next));
  }
}

void WriteValues(Writer* w, const ModeValue* list) {
  uint32_t n = 0;
  for (const ModeValue* v = list; v; v = v->next) ++n;
  w->U32(n);
  for (const ModeValue* v = list; v; v = v->next) w->U32(v->value);
}

void WriteDevice(Writer* w, const D3DDeviceInfo* dev) {
  w->U32(LinkWord(dev->zFormats));
  w->U32(LinkWord(dev->textureFormats));
  w->U32(LinkWord(dev->modes));
  w->Bytes(&dev->desc, sizeof(dev->desc));
  w->U32(LinkWord(dev->next));
  w->U32(LinkWord(dev->owner));
  w->Bytes(dev->name, sizeof(dev->name));
  w->Bytes(dev->description, sizeof(dev->description));
  WriteFormats(w, dev->zFormats);
  WriteFormats(w, dev->textureFormats);
  uint32_t n = 0;
  for (const DisplayModeInfo* m = dev->modes; m; m = m->next) ++n;
  w->U32(n);
  for (const DisplayModeInfo* m = dev->modes; m; m = m->next) {
    w->U32(m->width);
    w->U32(m->height);
    w->U32(LinkWord(m->depths));
    w->U32(LinkWord(m->rates));
    w->U32(LinkWord(m->next));
    w->U32(LinkWord(m->owner));
    WriteValues(w, m->depths);
    WriteValues(w, m->rates);
  }
}

void WriteDriver(Writer* w, const DDDeviceInfo* drv) {
  w->U32(LinkWord(drv->devices));
  w->U32(LinkWord(drv->next));
  w->Bytes(&drv->guid, sizeof(drv->guid));
  w->U32(LinkWord(drv->guidPtr));
  w->Zeros(sizeof(DriverCaps));  // filled only for the opened driver
  w->Bytes(drv->name, sizeof(drv->name));
  w->Bytes(drv->description, sizeof(drv->description));
  DeviceIdentifier id;
  if (!DriverIdentifier(drv, &id)) id = DeviceIdentifier();
  w->Bytes(&id, kIdentifierFieldBytes);
  w->Zeros(sizeof(id) - kIdentifierFieldBytes);
  uint32_t n = 0;
  for (const D3DDeviceInfo* d = drv->devices; d; d = d->next) ++n;
  w->U32(n);
  for (const D3DDeviceInfo* d = drv->devices; d; d = d->next) WriteDevice(w, d);
}

// Appends at the tail, keeping the file's order.
template <typename T>
void Append(T** head, T* item) {
  while (*head) head = &(*head)->next;
  *head = item;
}

bool ReadFormats(Reader* r, PixelFormatInfo** list) {
  uint32_t n;
  if (!r->Count(&n, kMaxFormats)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    auto* p = new PixelFormatInfo();
    uint32_t link;
    if (!r->Bytes(&p->format, sizeof(p->format)) || !r->U32(&link)) {
      delete p;
      return false;
    }
    p->next = nullptr;
    Append(list, p);
  }
  return true;
}

bool ReadValues(Reader* r, ModeValue** list) {
  uint32_t n;
  if (!r->Count(&n, kMaxValues)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v;
    if (!r->U32(&v)) return false;
    Append(list, new ModeValue{v, nullptr});
  }
  return true;
}

bool ReadDeviceRecord(Reader* r, DDDeviceInfo* driver) {
  auto* dev = new D3DDeviceInfo();
  Append(&driver->devices, dev);
  uint32_t link;
  if (!r->U32(&link) || !r->U32(&link) || !r->U32(&link) || !r->Bytes(&dev->desc, sizeof(dev->desc)) ||
      !r->U32(&link) || !r->U32(&link) || !r->Bytes(dev->name, sizeof(dev->name)) ||
      !r->Bytes(dev->description, sizeof(dev->description)))
    return false;
  dev->name[255] = '\0';
  dev->description[255] = '\0';
  dev->owner = driver;
  if (!ReadFormats(r, &dev->zFormats) || !ReadFormats(r, &dev->textureFormats)) return false;
  uint32_t modes;
  if (!r->Count(&modes, kMaxModes)) return false;
  for (uint32_t i = 0; i < modes; ++i) {
    auto* m = new DisplayModeInfo();
    Append(&dev->modes, m);
    if (!r->U32(&m->width) || !r->U32(&m->height) || !r->U32(&link) || !r->U32(&link) ||
        !r->U32(&link) || !r->U32(&link))
      return false;
    m->owner = dev;
    if (!ReadValues(r, &m->depths) || !ReadValues(r, &m->rates)) return false;
  }
  return true;
}

// 0, or a negative reason for staleness.
int ReadDriverRecord(Reader* r, DDDeviceInfo** list) {
  auto* drv = new DDDeviceInfo();
  Append(list, drv);
  uint32_t link, guidPtr;
  if (!r->U32(&link) || !r->U32(&link) || !r->Bytes(&drv->guid, sizeof(drv->guid)) ||
      !r->U32(&guidPtr) || !r->Bytes(&drv->caps, sizeof(drv->caps)) ||
      !r->Bytes(drv->name, sizeof(drv->name)) || !r->Bytes(drv->description, sizeof(drv->description)))
    return -3;
  drv->name[255] = '\0';
  drv->description[255] = '\0';
  drv->guidPtr = guidPtr ? &drv->guid : nullptr;
  DeviceIdentifier stored, current;
  if (!r->Bytes(&stored, sizeof(stored))) return -3;
  // Another card or driver version makes everything below stale.
  if (!DriverIdentifier(drv, &current) || std::memcmp(&stored, &current, kIdentifierFieldBytes) != 0)
    return -4;
  uint32_t devices;
  if (!r->Count(&devices, kMaxDevices)) return -3;
  for (uint32_t i = 0; i < devices; ++i)
    if (!ReadDeviceRecord(r, drv)) return -3;
  return 0;
}

}  // namespace

int crReadDeviceCache(const char* path) {
  CrRenderer& rr = crR();
  crFreeDeviceList();
  std::vector<uint8_t> bytes;
  if (!pfs::ReadFile(path, &bytes)) return -1;
  Reader r(bytes);
  uint32_t version, drivers;
  if (!r.U32(&version) || version != uint32_t(kCacheVersion)) return -2;
  // A cache without drivers would make every later start report no 3D acceleration.
  if (!r.Count(&drivers, kMaxDrivers) || drivers == 0) return -3;
  for (uint32_t i = 0; i < drivers; ++i) {
    int result = ReadDriverRecord(&r, &rr.deviceList);
    if (result != 0) {
      crFreeDeviceList();
      return result;
    }
  }
  return 0;
}

int crWriteDeviceCache(const char* path) {
  Writer w;
  w.U32(uint32_t(kCacheVersion));
  uint32_t n = 0;
  for (const DDDeviceInfo* d = crR().deviceList; d; d = d->next) ++n;
  w.U32(n);
  for (const DDDeviceInfo* d = crR().deviceList; d; d = d->next) WriteDriver(&w, d);
  if (!pfs::WriteFileAtomic(path, w.bytes().data(), w.bytes().size())) {
    LogGeneral("crWriteDeviceCache: cannot write %s\n", path);
    return -1;
  }
  return 0;
}
