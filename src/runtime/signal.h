// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A minimal single-threaded signal: views and handlers connect to model events.
//
// Emitting copies the slot list first, so a slot may connect or disconnect slots (or destroy the
// connection it runs in) while the signal is being emitted; handlers nest freely.
//
// Connect returns a Connection, a handle that can end the connection later. A ScopedConnection
// ends it when it goes away, so whoever owns the wiring (a controller, a view) disconnects by
// being destroyed. Both are safe to use after the signal itself is gone.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tallowby::runtime {

class Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<void> state, std::function<void()> disconnect)
      : state_(std::move(state)), disconnect_(std::move(disconnect)) {}

  // Ends the connection; does nothing when it has ended or the signal is gone.
  void Disconnect() {
    if (!state_.expired() && disconnect_) disconnect_();
    state_.reset();
    disconnect_ = nullptr;
  }
  bool Connected() const { return !state_.expired() && disconnect_ != nullptr; }

 private:
  std::weak_ptr<void> state_;
  std::function<void()> disconnect_;
};

class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection connection) : connection_(std::move(connection)) {}  // NOLINT: implicit on purpose
  ~ScopedConnection() { connection_.Disconnect(); }
  ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      connection_.Disconnect();
      connection_ = std::exchange(other.connection_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;

  void Disconnect() { connection_.Disconnect(); }
  bool Connected() const { return connection_.Connected(); }

 private:
  Connection connection_;
};

// The connections of one owner, ended together when it goes away.
class Connections {
 public:
  void Add(Connection connection) { connections_.emplace_back(std::move(connection)); }
  Connections& operator+=(Connection connection) {
    Add(std::move(connection));
    return *this;
  }
  void DisconnectAll() { connections_.clear(); }

 private:
  std::vector<ScopedConnection> connections_;
};

template <typename... Args>
class Signal {
 public:
  using Slot = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  Connection Connect(Slot slot) {
    const int id = ++state_->lastId;
    state_->entries.push_back({id, std::make_shared<Slot>(std::move(slot))});
    std::weak_ptr<State> weak = state_;
    return Connection(weak, [weak, id] {
      if (const auto state = weak.lock()) std::erase_if(state->entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  void DisconnectAll() { state_->entries.clear(); }

  void Emit(Args... args) const {
    const auto snapshot = state_->entries;
    for (const auto& entry : snapshot) (*entry.slot)(args...);
  }

  bool Empty() const { return state_->entries.empty(); }

 private:
  struct Entry {
    int id;
    std::shared_ptr<Slot> slot;
  };
  struct State {
    std::vector<Entry> entries;
    int lastId = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tallowby::runtime
