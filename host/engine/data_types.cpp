// Data type tables, dimensions, parameter data and the conversion of parameter data to other
// built-in types.

#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "engine/data_types.h"

namespace KRTypeSys {

// Keeps the data type table, in which a type's id is its position, and converts parameter data
// between built-in types. The constructor adds the built-in names first, and their order must
// match the KR_DTYPE constants because resolved ids go straight into the switches below. Aliases
// and bus types are appended after them, so existing ids never shift. utKrDtypeConvFcn resolves
// aliases, rejects types without a known size, then passes each element through a double using
// read and write.
DataTypeTable::DataTypeTable() {
  for (const char* name :
       {"double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "boolean"})
    entries_.push_back({name, -1, false});
}

// Follows a chain to its end: if id 10 aliases 9 and 9 aliases 1, the result is 1. A type that is
// no alias, including a bus type, resolves to itself, and an id outside the table gives -1.
int DataTypeTable::getDataTypeAliasedThruTo(int id) const {
  // Alias chains are acyclic: an alias can only name a type added before it.
  while (id >= 0 && id < getNumDataTypes() && entries_[static_cast<std::size_t>(id)].aliasOf >= 0)
    id = entries_[static_cast<std::size_t>(id)].aliasOf;
  return id >= 0 && id < getNumDataTypes() ? id : -1;
}

const std::string& DataTypeTable::getDataTypeName(int id) const {
  static const std::string empty;
  if (id < 0 || id >= getNumDataTypes()) return empty;
  return entries_[static_cast<std::size_t>(id)].name;
}

int DataTypeTable::findDataType(const std::string& name) const {
  for (int i = 0; i < getNumDataTypes(); ++i)
    if (entries_[static_cast<std::size_t>(i)].name == name) return i;
  return -1;
}

// Requiring the base to exist already is what keeps alias chains free of cycles.
int DataTypeTable::addAlias(const std::string& name, const std::string& base) {
  const int baseId = findDataType(base);
  if (baseId < 0) throw std::invalid_argument("unknown base data type " + base);
  const int existing = findDataType(name);
  if (existing >= 0) {
    // Repeating the same definition is harmless and returns the old id. The comparison uses the
    // direct base, so renaming the same built-in type through a different alias counts as a
    // conflict and throws.
    if (entries_[static_cast<std::size_t>(existing)].aliasOf == baseId) return existing;
    throw std::invalid_argument("data type name taken: " + name);
  }
  entries_.push_back({name, baseId, false});
  return getNumDataTypes() - 1;
}

int DataTypeTable::addBusType(const std::string& name) {
  const int existing = findDataType(name);
  if (existing >= 0) return existing;
  entries_.push_back({name, -1, true});
  return getNumDataTypes() - 1;
}

}  // namespace KRTypeSys

KrDims::KrDims(std::vector<std::int64_t> sizes) : infoLevel_(1) {
  records_.push_back(std::move(sizes));
}

// The result is a reference, so an index out of range needs a static empty vector to refer to.
const std::vector<std::int64_t>& KrDims::getRecord(int i) const {
  static const std::vector<std::int64_t> empty;
  if (i < 0 || i >= getNumRecords()) return empty;
  return records_[static_cast<std::size_t>(i)];
}

KrPrmDataAttribs::KrPrmDataAttribs(int dataTypeId, int complexity, std::vector<std::int64_t> dims,
                                   std::vector<std::uint8_t> data)
    : dims_(std::move(dims)), data_(std::move(data)), dataTypeId_(dataTypeId), complexity_(complexity) {}

// No dimensions means no elements, not a scalar, hence the early return before the product starts
// at 1. Sizes {2, 3} give 6, and a zero or negative size makes the total 0.
std::size_t KrPrmDataAttribs::getNumElements() const {
  if (dims_.empty()) return 0;
  std::size_t n = 1;
  for (std::int64_t d : dims_)
    n *= d > 0 ? static_cast<std::size_t>(d) : 0;
  return n;
}

// Size 0 marks a type that cannot be converted, and utKrDtypeConvFcn relies on it. A type given a
// size here also needs a case in both read and write, whose defaults quietly yield 0.0 or store
// nothing.
std::size_t krDataTypeSize(int id) {
  switch (id) {
    case KRTypeSys::KR_DTYPE_DOUBLE:
      return 8;
    case KRTypeSys::KR_DTYPE_SINGLE:
      return 4;
    case KRTypeSys::KR_DTYPE_INT8:
    case KRTypeSys::KR_DTYPE_UINT8:
    case KRTypeSys::KR_DTYPE_BOOLEAN:
      return 1;
    case KRTypeSys::KR_DTYPE_INT16:
    case KRTypeSys::KR_DTYPE_UINT16:
      return 2;
    case KRTypeSys::KR_DTYPE_INT32:
    case KRTypeSys::KR_DTYPE_UINT32:
      return 4;
    default:
      return 0;
  }
}

namespace {

// Copies the bytes with memcpy, so the source buffer need not be aligned for T.
template <typename T>
double readAs(const void* src, std::size_t i) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(src) + i * sizeof(T), sizeof(T));
  return static_cast<double>(value);
}

// Double serves as the common intermediate because it holds every value of the other built-in
// types exactly. Any nonzero boolean byte is read as 1.
double read(int id, const void* src, std::size_t i) {
  switch (id) {
    case KRTypeSys::KR_DTYPE_DOUBLE:
      return readAs<double>(src, i);
    case KRTypeSys::KR_DTYPE_SINGLE:
      return readAs<float>(src, i);
    case KRTypeSys::KR_DTYPE_INT8:
      return readAs<std::int8_t>(src, i);
    case KRTypeSys::KR_DTYPE_UINT8:
      return readAs<std::uint8_t>(src, i);
    case KRTypeSys::KR_DTYPE_BOOLEAN:
      return readAs<std::uint8_t>(src, i) != 0 ? 1.0 : 0.0;
    case KRTypeSys::KR_DTYPE_INT16:
      return readAs<std::int16_t>(src, i);
    case KRTypeSys::KR_DTYPE_UINT16:
      return readAs<std::uint16_t>(src, i);
    case KRTypeSys::KR_DTYPE_INT32:
      return readAs<std::int32_t>(src, i);
    case KRTypeSys::KR_DTYPE_UINT32:
      return readAs<std::uint32_t>(src, i);
    default:
      return 0.0;
  }
}

template <typename T>
void writeAs(void* dst, std::size_t i, double value) {
  T converted;
  if constexpr (std::is_integral_v<T>) {
    // Saturate, as the engine's conversions do, and round to nearest.
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = static_cast<double>(std::numeric_limits<T>::max());
    // NaN is tested first, since it would pass both range comparisons and reach the integer cast.
    // For int8, 300 becomes 127.
    value = value != value ? 0.0 : value < lo ? lo : value > hi ? hi : value;
    // The cast truncates toward zero, so adding or subtracting a half first rounds halves away
    // from zero: 2.5 gives 3 and -2.5 gives -3. At the int8 limit, 127.5 still truncates to 127.
    converted = static_cast<T>(value < 0 ? value - 0.5 : value + 0.5);
  } else {
    converted = static_cast<T>(value);
  }
  std::memcpy(static_cast<unsigned char*>(dst) + i * sizeof(T), &converted, sizeof(T));
}

void write(int id, void* dst, std::size_t i, double value) {
  switch (id) {
    case KRTypeSys::KR_DTYPE_DOUBLE:
      return writeAs<double>(dst, i, value);
    case KRTypeSys::KR_DTYPE_SINGLE:
      return writeAs<float>(dst, i, value);
    case KRTypeSys::KR_DTYPE_INT8:
      return writeAs<std::int8_t>(dst, i, value);
    case KRTypeSys::KR_DTYPE_UINT8:
      return writeAs<std::uint8_t>(dst, i, value);
    // Tests against zero instead of rounding, so 0.25 is stored as 1 where the uint8 case would
    // store 0.
    case KRTypeSys::KR_DTYPE_BOOLEAN:
      return writeAs<std::uint8_t>(dst, i, value != 0.0 ? 1.0 : 0.0);
    case KRTypeSys::KR_DTYPE_INT16:
      return writeAs<std::int16_t>(dst, i, value);
    case KRTypeSys::KR_DTYPE_UINT16:
      return writeAs<std::uint16_t>(dst, i, value);
    case KRTypeSys::KR_DTYPE_INT32:
      return writeAs<std::int32_t>(dst, i, value);
    case KRTypeSys::KR_DTYPE_UINT32:
      return writeAs<std::uint32_t>(dst, i, value);
    default:
      return;
  }
}

krsv::DiagnosticPtr unsupported(int id) {
  krsv::BaseMsgID msg("krhost:engine", "UnsupportedDataTypeConversion", 1);
  msg.setArg(0, static_cast<std::int64_t>(id));
  return krsvCreateDiagnostic(msg, "no conversion for data type " + std::to_string(id));
}

}  // namespace

// Returns null on success. All checks come before the loop, so a reported error leaves the
// destination untouched. Without a table, ids are taken as they are, and only built-in types
// convert.
krsv::DiagnosticPtr utKrDtypeConvFcn(const KRTypeSys::DataTypeTable* table, int dstTypeId, void* dst,
                                     int srcTypeId, const void* src, std::size_t count) {
  const int from = table ? table->getDataTypeAliasedThruTo(srcTypeId) : srcTypeId;
  const int to = table ? table->getDataTypeAliasedThruTo(dstTypeId) : dstTypeId;
  if (krDataTypeSize(from) == 0) return unsupported(srcTypeId);
  if (krDataTypeSize(to) == 0) return unsupported(dstTypeId);
  // Null buffers are accepted when count is 0, but the types must be convertible even then.
  if (count > 0 && (!dst || !src)) return unsupported(srcTypeId);
  for (std::size_t i = 0; i < count; ++i)
    write(to, dst, i, read(from, src, i));
  return nullptr;
}
