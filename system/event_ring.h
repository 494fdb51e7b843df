// A ring of the newest events: when full, a new one pushes the oldest out, so a reader that
// falls behind loses the oldest events, never the whole ring.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace tirel {

template <typename T, size_t N>
class EventRing {
 public:
  void Push(T value) {
    if (count_ == N) Pop();
    slots_[(first_ + count_) % N] = std::move(value);
    ++count_;
  }

  std::optional<T> Pop() {
    if (count_ == 0) return std::nullopt;
    T value = std::exchange(slots_[first_], T{});
    first_ = (first_ + 1) % N;
    --count_;
    return value;
  }

  size_t Size() const { return count_; }

 private:
  std::array<T, N> slots_{};
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace tirel
