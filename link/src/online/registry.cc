// Slots, protocol handlers and registration indexes; window sets.
#include <cstring>

#include "online/online.h"

namespace tw::online {

void WindowSets::store(int set, const TwWindow (&windows)[kSetWindows]) {
  if (set < 0 || set >= kSets) return;
  for (int i = 0; i < kSetWindows; ++i)
    windows_[static_cast<size_t>(set)][static_cast<size_t>(i)].store(windows[i]);
}

TwWindow WindowSets::get(int set, int position) const {
  if (set < 0 || set >= kSets || position < 0 || position >= kSetWindows) return 0;
  return windows_[static_cast<size_t>(set)][static_cast<size_t>(position)].load();
}

int Registry::setActivePort(int slot, int port, int active, int enabled, const char* name,
                            const char* file, const char* procedure, int index) {
  if (slot < 1 || slot > kSlots || index < 0 || index >= kIndexes) return -1;
  const auto s = static_cast<size_t>(slot);
  const auto i = static_cast<size_t>(index);

  auto storeSlot = [&](Slot& target) {
    target.port = port;
    target.active = active;
    target.enabled = enabled;
    target.name.assign(name ? name : "", name ? strnlen(name, kNameMax) : 0);
  };

  {
    std::lock_guard lock(mutex_);
    if (indexKind_[i] != 0) {  // the protocol library of this index is loaded: share its handler
      slots_[s].kind = indexKind_[i];
      storeSlot(slots_[s]);
      return slots_[s].kind;
    }
    if (active == 0 || enabled == 0) {
      storeSlot(slots_[s]);
      return slots_[s].kind;
    }
  }

  // Load outside the lock: "PROTCMD" may call back into the library.
  Plugin plugin = loadPlugin(file, procedure);
  if (plugin.module) plugin.entry(linkModule());

  std::lock_guard lock(mutex_);
  if (plugin.module) {
    entries_[s] = Entry{plugin.handler, plugin.entry};
    slots_[s].kind = slot;
    slots_[s].module = plugin.module;
    indexKind_[i] = slot;
  } else {
    slots_[s].kind = 0;  // no handler: the slot is watched by nobody
  }
  storeSlot(slots_[s]);
  return slots_[s].kind;
}

bool Registry::watched(int slot) const {
  if (slot < 1 || slot > kSlots) return false;
  std::lock_guard lock(mutex_);
  const Slot& s = slots_[static_cast<size_t>(slot)];
  return s.active != 0 && s.enabled != 0;
}

std::vector<Watch> Registry::watchList(int type) const {
  std::vector<Watch> list;
  const int first = type == 0 ? 1 : type;
  const int last = type == 0 ? kSlots : type;
  std::lock_guard lock(mutex_);
  for (int slot = first; slot <= last; ++slot) {
    const Slot& s = slots_[static_cast<size_t>(slot)];
    if (s.active == 0 || s.enabled == 0 || s.kind < 1 || s.kind > kSlots) continue;
    // The slot's own kind decides the handler: a slot that shares another slot's registration
    // index has no handler entry of its own number.
    PortHandler handler = entries_[static_cast<size_t>(s.kind)].handler;
    if (handler) list.push_back({slot, s.port, handler});
  }
  return list;
}

int reportSet(long requested) {
  if (shared().mode.load() == 0) return 0;
  return requested >= 0 && requested < kSets ? static_cast<int>(requested) : -1;
}

}  // namespace tw::online
