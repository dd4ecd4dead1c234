// The dense table behind the elimination's indexes, checked against the standard map over
// sequences of insertions and erasures, with keys that collide and keys that wrap around.
#include "dsm/flat_table.h"

#include <cstdint>
#include <random>
#include <unordered_map>

#include <gtest/gtest.h>

namespace {

/// Sends every key to one of two slots, so that runs of entries form, wrap around the end of
/// the table, and an erasure must move the entries after it.
struct TwoHomes {
  std::uint64_t operator()(double key) const {
    return static_cast<std::uint64_t>(key) % 2 == 0 ? 0 : ~std::uint64_t{0};
  }
};

template <class Hash>
void checkAgainstMap(std::uint32_t seed, int keys) {
  kr_qor::DSMFlatTable<double, int, Hash> table;
  std::unordered_map<double, int> model;
  std::mt19937 random(seed);
  for (int step = 0; step < 4000; ++step) {
    const double key = static_cast<double>(random() % static_cast<std::uint32_t>(keys));
    switch (random() % 3) {
      case 0:
      case 1: {
        const auto [value, made] = table.insert(key);
        EXPECT_EQ(made, model.count(key) == 0) << "key " << key << " at step " << step;
        *value = step;
        model[key] = step;
        break;
      }
      default:
        EXPECT_EQ(table.erase(key), model.erase(key) == 1) << "key " << key << " at step " << step;
    }
    ASSERT_EQ(table.size(), model.size());
    for (int k = 0; k < keys; ++k) {
      const auto found = model.find(k);
      const int* value = table.find(k);
      ASSERT_EQ(value != nullptr, found != model.end()) << "key " << k << " after step " << step;
      if (value != nullptr) {
        ASSERT_EQ(*value, found->second) << "key " << k << " after step " << step;
      }
    }
  }
}

TEST(DSMFlatTableTest, FindsWhatTheStandardMapFindsAfterInsertionsAndErasures) {
  struct Case {
    const char* what;
    std::uint32_t seed;
    int keys;
  };
  for (const Case& c :
       {Case{"few keys, the table stays small", 1, 6}, Case{"keys that make it grow", 2, 300}}) {
    SCOPED_TRACE(c.what);
    checkAgainstMap<kr_qor::DSMFlatHash>(c.seed, c.keys);
    checkAgainstMap<TwoHomes>(c.seed, c.keys);
  }
}

TEST(DSMFlatTableTest, TellsKeysApartAsTheyCompare) {
  kr_qor::DSMFlatTable<double, int> handles;
  *handles.insert(0.0).first = 1;
  // -0.0 equals 0.0: the same entry.
  EXPECT_FALSE(handles.insert(-0.0).second);
  EXPECT_EQ(*handles.find(-0.0), 1);
  kr_qor::DSMFlatSet<std::pair<const int*, const int*>> pairs;
  const int a = 0;
  const int b = 0;
  EXPECT_TRUE(pairs.insert({&a, &b}));
  EXPECT_FALSE(pairs.insert({&a, &b}));
  EXPECT_FALSE(pairs.contains({&b, &a}));
  EXPECT_TRUE(pairs.contains({&a, &b}));
  EXPECT_TRUE(pairs.erase({&a, &b}));
  EXPECT_FALSE(pairs.contains({&a, &b}));
}

}  // namespace
