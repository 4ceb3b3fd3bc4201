/*
 * Walks the PCI devices in sysfs for the one whose boot_vga file reads 1 and prints its numbers as
 * one identification text. Each number comes from its own small file, read as a line and parsed as
 * hexadecimal. The scan ends at the first such device that has both a vendor and a device number;
 * with none, the text stays empty.
 */
#include "platform/display_adapter.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace platform {

namespace {

// The first line of a small sysfs file, or "".
std::string ReadLine(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return std::string();
  char buf[64] = {};
  const bool ok = std::fgets(buf, sizeof(buf), f) != nullptr;
  std::fclose(f);
  if (!ok) return std::string();
  std::string line(buf);
  // The newline that ends a sysfs line must go, or the comparison with 1 and the end test in
  // ReadHex would fail.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// A sysfs number such as "0x10de"; false when the file is missing or holds
// no number.
bool ReadHex(const std::string& path, unsigned long* value) {
  const std::string text = ReadLine(path);
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoul(text.c_str(), &end, 16);
  return end && *end == '\0';
}

}  // namespace

std::u16string PrimaryDisplayAdapterId(const std::string& pciRoot) {
  DIR* dir = opendir(pciRoot.c_str());
  if (!dir) return std::u16string();
  std::u16string id;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string device = pciRoot + "/" + entry->d_name + "/";
    if (ReadLine(device + "boot_vga") != "1") continue;
    unsigned long vendor = 0, deviceId = 0, subVendor = 0, subDevice = 0, revision = 0;
    if (!ReadHex(device + "vendor", &vendor) || !ReadHex(device + "device", &deviceId)) continue;
    // These three are optional: a missing file leaves its zero, so the revision prints as REV_00.
    ReadHex(device + "subsystem_vendor", &subVendor);
    ReadHex(device + "subsystem_device", &subDevice);
    ReadHex(device + "revision", &revision);
    char text[80];
    std::snprintf(text, sizeof(text), "PCI\\VEN_%04lX&DEV_%04lX&SUBSYS_%04lX%04lX&REV_%02lX",
                  vendor & 0xFFFF, deviceId & 0xFFFF, subDevice & 0xFFFF, subVendor & 0xFFFF,
                  revision & 0xFF);
    id = Utf8ToUtf16(text);
    break;
  }
  closedir(dir);
  return id;
}

}  // namespace platform
