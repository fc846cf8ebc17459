// Fixed-capacity lists for card ids and seats.
//
// A match copies its whole record on every command, so every list lives inline: copying a
// list is a plain memcpy, never a heap allocation. Entries are stored as int8_t (card ids
// 0..51, the markers -1 and -2, seats 0..3) and read back as int.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace rules {

// A list of at most N small integers. push_back beyond N is ignored (callers that take
// input from outside check sizes before filling a list; the engine never exceeds N).
template <std::size_t N>
class InlineList {
 public:
  using value_type = std::int8_t;
  using iterator = const std::int8_t*;
  using const_iterator = const std::int8_t*;
  static constexpr std::size_t capacity = N;

  constexpr InlineList() = default;
  constexpr InlineList(std::initializer_list<int> xs) {
    for (int x : xs) push_back(x);
  }
  explicit InlineList(std::span<const int> xs) {
    for (int x : xs) push_back(x);
  }
  explicit InlineList(const std::vector<int>& xs) : InlineList(std::span<const int>(xs)) {}
  // Copies another list; entries beyond N are dropped.
  template <std::size_t M>
  explicit InlineList(const InlineList<M>& o) {
    for (int x : o) push_back(x);
  }

  constexpr std::size_t size() const { return n_; }
  constexpr bool empty() const { return n_ == 0; }
  constexpr bool full() const { return n_ == N; }
  constexpr int operator[](std::size_t i) const { return v_[i]; }
  constexpr int front() const { return v_[0]; }
  constexpr int back() const { return v_[n_ - 1]; }
  constexpr const std::int8_t* begin() const { return v_; }
  constexpr const std::int8_t* end() const { return v_ + n_; }
  constexpr const std::int8_t* data() const { return v_; }

  constexpr void set(std::size_t i, int x) { v_[i] = static_cast<std::int8_t>(x); }
  constexpr bool push_back(int x) {
    if (n_ == N) return false;
    v_[n_++] = static_cast<std::int8_t>(x);
    return true;
  }
  constexpr void pop_back() {
    if (n_ > 0) --n_;
  }
  constexpr void clear() { n_ = 0; }
  // Removes the entry at index i, keeping the order of the rest.
  constexpr void erase_at(std::size_t i) {
    for (std::size_t k = i + 1; k < n_; ++k) v_[k - 1] = v_[k];
    --n_;
  }
  // Removes the first entry equal to x; false when absent.
  constexpr bool remove(int x) {
    for (std::size_t i = 0; i < n_; ++i) {
      if (v_[i] == x) {
        erase_at(i);
        return true;
      }
    }
    return false;
  }
  constexpr bool contains(int x) const {
    for (std::size_t i = 0; i < n_; ++i)
      if (v_[i] == x) return true;
    return false;
  }
  std::vector<int> to_vector() const { return std::vector<int>(begin(), end()); }

  friend constexpr bool operator==(const InlineList& a, const InlineList& b) {
    return a.n_ == b.n_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::int8_t v_[N] = {};
  std::uint8_t n_ = 0;
};

// A list of at most N records of type T stored inline (players, views, events).
template <typename T, std::size_t N>
class InlineListOf {
 public:
  using value_type = T;
  static constexpr std::size_t capacity = N;

  constexpr InlineListOf() = default;
  constexpr InlineListOf(std::initializer_list<T> xs) {
    for (const T& x : xs) push_back(x);
  }

  constexpr std::size_t size() const { return n_; }
  constexpr bool empty() const { return n_ == 0; }
  constexpr bool full() const { return n_ == N; }
  constexpr T& operator[](std::size_t i) { return v_[i]; }
  constexpr const T& operator[](std::size_t i) const { return v_[i]; }
  constexpr T& back() { return v_[n_ - 1]; }
  constexpr const T& back() const { return v_[n_ - 1]; }
  constexpr T* begin() { return v_; }
  constexpr T* end() { return v_ + n_; }
  constexpr const T* begin() const { return v_; }
  constexpr const T* end() const { return v_ + n_; }
  // Appends; false (and nothing added) when full.
  constexpr bool push_back(const T& x) {
    if (n_ == N) return false;
    v_[n_++] = x;
    return true;
  }
  constexpr void clear() { n_ = 0; }

  friend constexpr bool operator==(const InlineListOf& a, const InlineListOf& b) {
    return a.n_ == b.n_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  T v_[N] = {};
  std::uint8_t n_ = 0;
};

// Any list of cards of one deck: hand, stock, pile, burned, a command's cards.
using CardList = InlineList<52>;
// A list of at most four cards: a bid, the cards drawn after a play, the cards of one play
// event, the cards a seat may throw in (all of one rank, so never more than four).
using SmallCards = InlineList<4>;
// Seats, in the order they got safe.
using SeatList = InlineList<4>;

}  // namespace rules
