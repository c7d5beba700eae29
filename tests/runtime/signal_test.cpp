// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/signal.h"

#include <gtest/gtest.h>

#include <memory>

namespace tallowby::runtime {
namespace {

// Checks how long a slot stays connected: when it drops itself during Emit, when its scoped owner
// ends, when the signal dies first, and when a neighbour is dropped.
TEST(Signal, SlotsMayDisconnectThemselvesWhileEmitting) {
  Signal<> signal;
  int calls = 0;
  Connection self;
  // The slot holds self by reference, since self gets its connection after the lambda is made.
  self = signal.Connect([&] {
    ++calls;
    self.Disconnect();
  });
  signal.Connect([&] { ++calls; });
  signal.Emit();
  signal.Emit();
  // The first Emit runs both slots, the second just the one still connected: 2 + 1.
  EXPECT_EQ(calls, 3);
}

TEST(Signal, ScopedConnectionEndsWithItsOwner) {
  Signal<int> signal;
  int sum = 0;
  {
    ScopedConnection scoped = signal.Connect([&](int n) { sum += n; });
    signal.Emit(2);
    EXPECT_TRUE(scoped.Connected());
  }
  signal.Emit(5);
  EXPECT_EQ(sum, 2);
  EXPECT_TRUE(signal.Empty());
}

TEST(Signal, ConnectionsOutlivingTheSignalAreHarmless) {
  Connections owner;
  ScopedConnection single;
  {
    // The signal dies with this block while both connections still refer to it.
    auto signal = std::make_unique<Signal<>>();
    owner += signal->Connect([] {});
    single = signal->Connect([] {});
  }
  EXPECT_FALSE(single.Connected());
  single.Disconnect();
  owner.DisconnectAll();
}

TEST(Signal, DisconnectingOneKeepsTheOthers) {
  Signal<> signal;
  int a = 0, b = 0;
  Connection first = signal.Connect([&] { ++a; });
  signal.Connect([&] { ++b; });
  first.Disconnect();
  first.Disconnect();  // a second time does nothing
  signal.Emit();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace tallowby::runtime
