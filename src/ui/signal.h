#pragma once
// A minimal single-threaded signal: views and handlers connect to model events.
//
// Emitting copies the slot list first, so a slot may connect or disconnect slots (or destroy the
// connection it runs in) while the signal is being emitted; handlers nest freely.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tallowby::ui {

template <typename... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;

  int Connect(Slot slot) {
    const int id = ++lastId_;
    slots_.push_back({id, std::make_shared<Slot>(std::move(slot))});
    return id;
  }

  void Disconnect(int id) {
    std::erase_if(slots_, [id](const Entry& e) { return e.id == id; });
  }

  void DisconnectAll() { slots_.clear(); }

  void Emit(Args... args) const {
    const auto snapshot = slots_;
    for (const auto& entry : snapshot) (*entry.slot)(args...);
  }

  bool Empty() const { return slots_.empty(); }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Slot> slot;
  };
  std::vector<Entry> slots_;
  int lastId_ = 0;
};

}  // namespace tallowby::ui
