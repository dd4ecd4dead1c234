// A hash table that keeps its entries in one array: what the data-store elimination uses for the
// indexes it only looks things up in. An entry costs no allocation of its own, a look-up mostly
// touches one place in memory, and the whole table is freed at once. It is never walked, so no
// output can depend on the order of its entries.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kr_qor {

/// The hash of a key of a `DSMFlatTable`: pointers, handles and pairs of them.
struct DSMFlatHash {
  static std::uint64_t mix(std::uint64_t x) {
    // Every bit of the key reaches the low bits that pick a slot: addresses differ in their
    // middle bits, handles (whole numbers as doubles) only in their high ones.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  template <class T>
  std::uint64_t operator()(const T* p) const {
    return mix(reinterpret_cast<std::uintptr_t>(p));
  }
  std::uint64_t operator()(double d) const {
    // 0.0 and -0.0 are one key, as they compare equal.
    return mix(d == 0.0 ? 0 : std::bit_cast<std::uint64_t>(d));
  }
  template <class A, class B>
  std::uint64_t operator()(const std::pair<A, B>& key) const {
    return mix((*this)(key.first) + 0x632be59bd9b4e019ULL * (*this)(key.second));
  }
};

/// The key that marks a free slot, one that no caller uses: an address that no object can
/// have, and for handles a not-a-number (which compares equal to nothing, so a table never
/// holds one).
template <class Key>
struct DSMFlatFreeKey;
template <class T>
struct DSMFlatFreeKey<T*> {
  static T* key() { return reinterpret_cast<T*>(~std::uintptr_t{0}); }
  static bool is(T* k) { return k == key(); }
};
template <>
struct DSMFlatFreeKey<double> {
  static constexpr std::uint64_t kBits = 0x7ff8dead0000feedULL;
  static double key() { return std::bit_cast<double>(kBits); }
  static bool is(double k) { return std::bit_cast<std::uint64_t>(k) == kBits; }
};
template <class A, class B>
struct DSMFlatFreeKey<std::pair<A, B>> {
  static std::pair<A, B> key() { return {DSMFlatFreeKey<A>::key(), DSMFlatFreeKey<B>::key()}; }
  static bool is(const std::pair<A, B>& k) { return DSMFlatFreeKey<A>::is(k.first); }
};

/// A map from `Key` to `Value` with open addressing and linear probing, at most three quarters
/// full. A key must be no `DSMFlatFreeKey` and must equal itself (a not-a-number handle is
/// never looked up here). Pointers to values stay valid until the next insertion (which may
/// move every entry) or erasure; nothing else moves them.
template <class Key, class Value, class Hash = DSMFlatHash>
class DSMFlatTable {
 public:
  /// The value of `key`, or null.
  Value* find(const Key& key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& slot = slots_[i];
      if (Free::is(slot.key)) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  const Value* find(const Key& key) const { return const_cast<DSMFlatTable*>(this)->find(key); }
  bool contains(const Key& key) const { return find(key) != nullptr; }

  /// The value of `key`, made by value-initialisation when the table has none; the flag tells
  /// whether it was made.
  std::pair<Value*, bool> insert(const Key& key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& slot = slots_[i];
      if (Free::is(slot.key)) {
        slot.key = key;
        slot.value = Value();
        ++size_;
        return {&slot.value, true};
      }
      if (slot.key == key) return {&slot.value, false};
    }
  }
  Value& operator[](const Key& key) { return *insert(key).first; }

  /// Removes `key`; false when the table has none.
  bool erase(const Key& key) {
    if (slots_.empty()) return false;
    std::size_t i = home(key);
    for (;; i = (i + 1) & mask()) {
      if (Free::is(slots_[i].key)) return false;
      if (slots_[i].key == key) break;
    }
    // Entries after the hole that could stand in it move back, so that every probe that passed
    // the erased entry still finds them.
    for (std::size_t j = (i + 1) & mask(); !Free::is(slots_[j].key); j = (j + 1) & mask()) {
      const std::size_t want = home(slots_[j].key);
      if (((j - want) & mask()) >= ((j - i) & mask())) {
        slots_[i].key = slots_[j].key;
        slots_[i].value = std::move(slots_[j].value);
        i = j;
      }
    }
    slots_[i].key = Free::key();
    slots_[i].value = Value();
    --size_;
    return true;
  }

  /// Makes room for `count` entries without growing again.
  void reserve(std::size_t count) {
    if (count * 4 > slots_.size() * 3) rehash(std::bit_ceil((count * 4 + 2) / 3));
  }
  std::size_t size() const { return size_; }

 private:
  using Free = DSMFlatFreeKey<Key>;
  struct Slot {
    Key key = Free::key();
    Value value{};
  };

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(const Key& key) const { return static_cast<std::size_t>(Hash()(key)) & mask(); }
  void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
  void rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    size_ = 0;
    for (Slot& slot : old)
      if (!Free::is(slot.key)) {
        for (std::size_t i = home(slot.key);; i = (i + 1) & mask()) {
          if (!Free::is(slots_[i].key)) continue;
          slots_[i].key = slot.key;
          slots_[i].value = std::move(slot.value);
          ++size_;
          break;
        }
      }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

/// A set of keys on the same table.
template <class Key, class Hash = DSMFlatHash>
class DSMFlatSet {
 public:
  bool contains(const Key& key) const { return table_.contains(key); }
  /// False when `key` was in the set already.
  bool insert(const Key& key) { return table_.insert(key).second; }
  bool erase(const Key& key) { return table_.erase(key); }
  void reserve(std::size_t count) { table_.reserve(count); }
  std::size_t size() const { return table_.size(); }

 private:
  struct Nothing {};
  DSMFlatTable<Key, Nothing, Hash> table_;
};

}  // namespace kr_qor
