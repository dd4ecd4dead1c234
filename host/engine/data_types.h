// Compiled data of the engine that is not tied to one block: data types and their alias
// table, dimensions, sample times, and the data of parameters with its conversion to double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/krsv.h"

namespace KRTypeSys {

/// Data type identifiers of the built-in types; aliases and bus types get larger ones.
enum BuiltinDataTypeId : int {
  KR_DTYPE_DOUBLE = 0,
  KR_DTYPE_SINGLE = 1,
  KR_DTYPE_INT8 = 2,
  KR_DTYPE_UINT8 = 3,
  KR_DTYPE_INT16 = 4,
  KR_DTYPE_UINT16 = 5,
  KR_DTYPE_INT32 = 6,
  KR_DTYPE_UINT32 = 7,
  KR_DTYPE_BOOLEAN = 8,
  KR_DTYPE_NUM_BUILTIN = 9,
};

/// A diagram's data types: the built-in ones, aliases (a name for another type) and bus types.
class DataTypeTable {
 public:
  DataTypeTable();

  /// The type that `id` stands for after following every alias; `id` itself for a type that is
  /// no alias, -1 for an unknown id.
  int getDataTypeAliasedThruTo(int id) const;
  /// The name of `id` ("double", an alias's own name, a bus type's name); empty when unknown.
  const std::string& getDataTypeName(int id) const;
  /// The id of a name, -1 when the table has none.
  int findDataType(const std::string& name) const;
  int getNumDataTypes() const { return static_cast<int>(entries_.size()); }

  /// Adds an alias of `base` (a name the table holds); returns its id, or the existing id
  /// when the alias exists with that base. Throws std::invalid_argument for an unknown base or
  /// a name taken otherwise.
  int addAlias(const std::string& name, const std::string& base);
  /// Adds (or finds) a bus type name; returns its id.
  int addBusType(const std::string& name);

 private:
  struct Entry {
    std::string name;
    int aliasOf = -1;
    bool bus = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace KRTypeSys

/// Compiled dimensions: records of a count n followed by n sizes; a size of -1 is unknown and
/// the largest 64-bit value marks a size that has no bound.
class KrDims {
 public:
  KrDims() = default;
  /// One record with the given sizes; information level 1.
  explicit KrDims(std::vector<std::int64_t> sizes);

  /// 0 when nothing is known of the dimensions, 1 otherwise.
  int getInfoLevel() const { return infoLevel_; }
  int getNumRecords() const { return static_cast<int>(records_.size()); }
  /// Record `i` (its sizes; the count is its length); an empty record when out of range.
  const std::vector<std::int64_t>& getRecord(int i) const;

 private:
  std::vector<std::vector<std::int64_t>> records_;
  int infoLevel_ = 0;
};

/// A compiled sample time. The engine keeps one record per distinct sample time of a compiled
/// diagram, so two ports have the same sample time exactly when their records are the same
/// object.
class KrSampleTime {
 public:
  /// Kind codes (the byte that `getKind` gives).
  enum Kind : std::uint8_t {
    KIND_DISCRETE = 0,
    KIND_CONTINUOUS = 1,
    KIND_CONSTANT = 15,   ///< never changes; period +inf
    KIND_TRIGGERED = 17,  ///< runs when its system is triggered; period NaN
  };
  KrSampleTime(std::uint8_t kind, double period, double offset)
      : period_(period), offset_(offset), kind_(kind) {}

  double getPeriod() const { return period_; }
  double getOffset() const { return offset_; }
  std::uint8_t getKind() const { return kind_; }

 private:
  double period_;
  double offset_;
  std::uint8_t kind_;
};

/// The data of a compiled parameter: type, complexity, sizes and the elements in column order
/// in the type's own representation.
class KrPrmDataAttribs {
 public:
  KrPrmDataAttribs() = default;
  KrPrmDataAttribs(int dataTypeId, int complexity, std::vector<std::int64_t> dims,
                   std::vector<std::uint8_t> data);

  int getDataTypeId() const { return dataTypeId_; }
  /// 0 real, 1 complex.
  int getComplexity() const { return complexity_; }
  /// The sizes, first dimension first (a row of 3 is {1, 3}).
  const std::vector<std::int64_t>& getDims() const { return dims_; }
  std::size_t getNumElements() const;
  /// The elements, `getNumElements()` of them in the representation of the data type.
  const void* getData() const { return data_.data(); }

 private:
  std::vector<std::int64_t> dims_;
  std::vector<std::uint8_t> data_;
  int dataTypeId_ = KRTypeSys::KR_DTYPE_DOUBLE;
  int complexity_ = 0;
};

/// A run-time parameter of a compiled block: a name and its data.
class KrRTPrmAttribs : public KrPrmDataAttribs {
 public:
  KrRTPrmAttribs(std::string name, KrPrmDataAttribs data)
      : KrPrmDataAttribs(std::move(data)), name_(std::move(name)) {}
  const std::string& getName() const { return name_; }

 private:
  std::string name_;
};

/// Converts `count` elements of type `srcTypeId` at `src` into type `dstTypeId` at `dst`,
/// following aliases through `table` (built-in types only). Returns null on success, else a
/// diagnostic "krhost:engine:UnsupportedDataTypeConversion" naming the type; nothing is
/// written then. A null table knows only the built-in types.
krsv::DiagnosticPtr utKrDtypeConvFcn(const KRTypeSys::DataTypeTable* table, int dstTypeId, void* dst,
                                     int srcTypeId, const void* src, std::size_t count);

/// Size in bytes of one element of a built-in type; 0 for anything else.
std::size_t krDataTypeSize(int builtinTypeId);
