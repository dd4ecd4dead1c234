// Containers keyed by objects that remember the order in which their keys came in: walking
// them gives that order, so that results never depend on where the objects lie in memory.
// Look-ups go by hash.
#pragma once

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kr_qor {

/// A map whose entries are walked in the order their keys were first entered.
/// References to values stay valid until `eraseIf`.
template <class K, class V>
class InsertionMap {
 public:
  using Entry = std::pair<K, V>;

  /// The value under `key`, made from `value` when the key is new; an existing entry stays.
  /// The flag is true when the entry was made.
  std::pair<V*, bool> emplace(const K& key, V value) {
    auto [it, made] = index_.try_emplace(key, entries_.size());
    if (made) entries_.emplace_back(key, std::move(value));
    return {&entries_[it->second].second, made};
  }
  /// The value under `key`, or null.
  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& key) const { return const_cast<InsertionMap*>(this)->find(key); }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  /// Removes the entries for which `pred(entry)` holds; the others keep their order.
  template <class Pred>
  void eraseIf(Pred pred) {
    std::deque<Entry> kept;
    index_.clear();
    for (Entry& entry : entries_) {
      if (pred(entry)) continue;
      index_.emplace(entry.first, kept.size());
      kept.push_back(std::move(entry));
    }
    entries_ = std::move(kept);
  }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::deque<Entry> entries_;
  std::unordered_map<K, std::size_t> index_;
};

/// A set walked in the order its elements were first inserted.
template <class T>
class InsertionSet {
 public:
  /// True when `value` was new.
  bool insert(const T& value) { return map_.emplace(value, Unit{}).second; }
  bool contains(const T& value) const { return map_.contains(value); }
  template <class Pred>
  void eraseIf(Pred pred) {
    map_.eraseIf([&pred](const auto& entry) { return pred(entry.first); });
  }
  /// The elements in their order.
  std::vector<T> values() const {
    std::vector<T> out;
    out.reserve(map_.size());
    for (const auto& entry : map_)
      out.push_back(entry.first);
    return out;
  }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

 private:
  struct Unit {};
  InsertionMap<T, Unit> map_;
};

}  // namespace kr_qor
