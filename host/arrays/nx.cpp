// The stand-in's Numora arrays: one record per array holding its class, its dimensions in column
// order, its scope, and the storage of its class.
#include "arrays/nx.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "arrays/object_array.h"
#include "services/krsv.h"
#include "services/ustring.h"

namespace {

using Numbers =
    std::variant<std::monostate, std::vector<double>, std::vector<float>, std::vector<std::int8_t>,
                 std::vector<std::uint8_t>, std::vector<std::int16_t>, std::vector<std::uint16_t>,
                 std::vector<std::int32_t>, std::vector<std::uint32_t>, std::vector<std::int64_t>,
                 std::vector<std::uint64_t>, std::vector<bool>>;

/// Rounds to the nearest integer (halves away from zero) and saturates, as numeric conversion
/// to an integer class does; NaN becomes 0.
template <class T>
T fromDouble(double v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v != 0.0;
  } else if constexpr (std::is_floating_point_v<T>) {
    // A finite double beyond the range of single would be undefined behaviour to convert.
    constexpr double top = std::numeric_limits<T>::max();
    if (std::isfinite(v) && std::fabs(v) > top)
      return v > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
    return static_cast<T>(v);
  } else {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
  }
}

Numbers makeNumbers(nxClassID id, std::size_t n) {
  switch (id) {
    case nxDOUBLE_CLASS:
      return std::vector<double>(n);
    case nxSINGLE_CLASS:
      return std::vector<float>(n);
    case nxINT8_CLASS:
      return std::vector<std::int8_t>(n);
    case nxUINT8_CLASS:
      return std::vector<std::uint8_t>(n);
    case nxINT16_CLASS:
      return std::vector<std::int16_t>(n);
    case nxUINT16_CLASS:
      return std::vector<std::uint16_t>(n);
    case nxINT32_CLASS:
      return std::vector<std::int32_t>(n);
    case nxUINT32_CLASS:
      return std::vector<std::uint32_t>(n);
    case nxINT64_CLASS:
      return std::vector<std::int64_t>(n);
    case nxUINT64_CLASS:
      return std::vector<std::uint64_t>(n);
    case nxLOGICAL_CLASS:
      return std::vector<bool>(n);
    default:
      return std::monostate{};
  }
}

double numberAt(const Numbers& numbers, std::size_t i) {
  return std::visit(
      [i](const auto& v) -> double {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
          return 0.0;
        } else {
          return i < v.size() ? static_cast<double>(v[i]) : 0.0;
        }
      },
      numbers);
}

void setNumber(Numbers& numbers, std::size_t i, double value) {
  std::visit(
      [i, value](auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<V, std::monostate>) {
          if (i < v.size()) v[i] = fromDouble<typename V::value_type>(value);
        }
      },
      numbers);
}

bool isNumericClass(nxClassID id) {
  return id >= nxDOUBLE_CLASS && id <= nxUINT64_CLASS;
}

/// Pads to two dimensions with 1 and drops trailing singleton dimensions after the second.
std::vector<nxSize> normalDims(std::vector<nxSize> dims) {
  while (dims.size() < 2)
    dims.push_back(1);
  while (dims.size() > 2 && dims.back() == 1)
    dims.pop_back();
  return dims;
}

nxSize product(const std::vector<nxSize>& dims, std::size_t from) {
  nxSize n = 1;
  for (std::size_t i = from; i < dims.size(); ++i)
    n *= dims[i];
  return n;
}

}  // namespace

struct nxArray_tag {
  nxClassID classId = nxDOUBLE_CLASS;
  std::vector<nxSize> dims{0, 0};
  int scope = nxNO_SCOPE;
  bool complex = false;
  Numbers real;  // numeric and logical arrays
  Numbers imag;  // complex numeric arrays
  std::u16string chars;
  std::vector<nx::ArrayPtr> values;  // cells, or structure fields element by element
  std::vector<std::string> fields;
  std::string objectClass;
  std::vector<std::unique_ptr<krhost::arrays::ObjectElement>> objects;

  nxSize numel() const { return product(dims, 0); }
};

namespace {

nxArray_tag* numericArray(std::vector<nxSize> dims, nxClassID id, nxComplexity complexity) {
  if (!isNumericClass(id) && id != nxLOGICAL_CLASS) return nullptr;
  auto array = std::make_unique<nxArray_tag>();
  array->classId = id;
  array->dims = normalDims(std::move(dims));
  array->real = makeNumbers(id, array->numel());
  if (complexity == nxCOMPLEX && id != nxLOGICAL_CLASS) {
    array->complex = true;
    array->imag = makeNumbers(id, array->numel());
  }
  return array.release();
}

const nxSize kEmptyDims[2] = {0, 0};

}  // namespace

// ---- Making arrays. ----

nxArray_tag* nxCreateDoubleScalar(double value) {
  return nxCreateNumericScalar(nxDOUBLE_CLASS, value);
}

nxArray_tag* nxCreateNumericScalar(nxClassID classId, double value) {
  nxArray_tag* array = numericArray({1, 1}, classId, nxREAL);
  if (array) setNumber(array->real, 0, value);
  return array;
}

nxArray_tag* nxCreateNumericMatrix(nxSize m, nxSize n, nxClassID classId, nxComplexity complexity) {
  return numericArray({m, n}, classId, complexity);
}

nxArray_tag* nxCreateDoubleMatrix(nxSize m, nxSize n, nxComplexity complexity) {
  return numericArray({m, n}, nxDOUBLE_CLASS, complexity);
}

nxArray_tag* nxCreateLogicalScalar(bool value) {
  nxArray_tag* array = numericArray({1, 1}, nxLOGICAL_CLASS, nxREAL);
  setNumber(array->real, 0, value ? 1.0 : 0.0);
  return array;
}

nxArray_tag* nxCreateString(const char* text) {
  auto array = std::make_unique<nxArray_tag>();
  array->classId = nxCHAR_CLASS;
  if (text) {
    array->chars = krsvToUString(text);
    array->dims = {1, array->chars.size()};
  }
  return array.release();
}

nxArray_tag* nxCreateCellMatrix(nxSize m, nxSize n) {
  auto array = std::make_unique<nxArray_tag>();
  array->classId = nxCELL_CLASS;
  array->dims = {m, n};
  array->values.resize(array->numel());
  return array.release();
}

nxArray_tag* nxCreateStructArray(nxSize ndim, const nxSize* dims, int nfields, const char** fieldNames) {
  if (nfields < 0 || (nfields > 0 && !fieldNames)) return nullptr;
  auto array = std::make_unique<nxArray_tag>();
  array->classId = nxSTRUCT_CLASS;
  array->dims = normalDims(dims ? std::vector<nxSize>(dims, dims + ndim) : std::vector<nxSize>{});
  for (int f = 0; f < nfields; ++f) {
    // A structure cannot have a nameless or a repeated field.
    if (!fieldNames[f] || !*fieldNames[f] || nxGetFieldNumber(array.get(), fieldNames[f]) >= 0)
      return nullptr;
    array->fields.emplace_back(fieldNames[f]);
  }
  array->values.resize(array->numel() * array->fields.size());
  return array.release();
}

nxArray_tag* nxDuplicateArray(const nxArray_tag* array) {
  if (!array) return nullptr;
  auto copy = std::make_unique<nxArray_tag>();
  copy->classId = array->classId;
  copy->dims = array->dims;
  copy->scope = array->scope;
  copy->complex = array->complex;
  copy->real = array->real;
  copy->imag = array->imag;
  copy->chars = array->chars;
  copy->fields = array->fields;
  copy->objectClass = array->objectClass;
  copy->values.reserve(array->values.size());
  for (const auto& value : array->values)
    copy->values.emplace_back(nxDuplicateArray(value.get()));
  copy->objects.reserve(array->objects.size());
  for (const auto& object : array->objects)
    copy->objects.push_back(object ? object->duplicate() : nullptr);
  return copy.release();
}

void nxDestroyArray(nxArray_tag* array) {
  delete array;
}

// ---- Reading arrays. ----

nxClassID nxGetClassID(const nxArray_tag* array) {
  return array ? array->classId : nxDOUBLE_CLASS;
}

bool nxIsChar(const nxArray_tag* array) {
  return nxGetClassID(array) == nxCHAR_CLASS;
}

bool nxIsCell(const nxArray_tag* array) {
  return nxGetClassID(array) == nxCELL_CLASS;
}

bool nxIsStruct(const nxArray_tag* array) {
  return nxGetClassID(array) == nxSTRUCT_CLASS;
}

bool nxIsDouble(const nxArray_tag* array) {
  return nxGetClassID(array) == nxDOUBLE_CLASS;
}

bool nxIsNumeric(const nxArray_tag* array) {
  return isNumericClass(nxGetClassID(array));
}

bool nxIsLogical(const nxArray_tag* array) {
  return nxGetClassID(array) == nxLOGICAL_CLASS;
}

bool nxIsComplex(const nxArray_tag* array) {
  return array && array->complex;
}

bool nxIsEmpty(const nxArray_tag* array) {
  return nxGetNumberOfElements(array) == 0;
}

nxSize nxGetM(const nxArray_tag* array) {
  return array ? array->dims[0] : 0;
}

nxSize nxGetN(const nxArray_tag* array) {
  return array ? product(array->dims, 1) : 0;
}

nxSize nxGetNumberOfElements(const nxArray_tag* array) {
  return array ? array->numel() : 0;
}

nxSize nxGetNumberOfDimensions(const nxArray_tag* array) {
  return array ? array->dims.size() : 2;
}

const nxSize* nxGetDimensions(const nxArray_tag* array) {
  return array ? array->dims.data() : kEmptyDims;
}

double* nxGetPr(const nxArray_tag* array) {
  if (!array || array->classId != nxDOUBLE_CLASS) return nullptr;
  // The caller writes through this pointer, as the host's interface allows.
  return const_cast<std::vector<double>&>(std::get<std::vector<double>>(array->real)).data();
}

double* nxGetPi(const nxArray_tag* array) {
  if (!array || array->classId != nxDOUBLE_CLASS || !array->complex) return nullptr;
  return const_cast<std::vector<double>&>(std::get<std::vector<double>>(array->imag)).data();
}

double nxGetElementAsDouble(const nxArray_tag* array, nxSize i) {
  // A host reads past the end of no array: an element that is not there is an error, not 0.
  if (i >= nxGetNumberOfElements(array)) {
    krsv::BaseMsgID id("nx", "IndexOutOfRange", 1);
    id.setArg(0, std::to_string(i));
    krsvThrowIExceptionFromDiagnostic(krsvCreateDiagnostic(id, ""), nullptr);
  }
  return numberAt(array->real, i);
}

double nxGetScalar(const nxArray_tag* array) {
  return nxGetNumberOfElements(array) == 0 ? 0.0 : numberAt(array->real, 0);
}

const char16_t* nxGetChars(const nxArray_tag* array) {
  return nxIsChar(array) ? array->chars.data() : nullptr;
}

std::string nxArrayToStdString(const nxArray_tag* array) {
  return nxIsChar(array) ? krsvToStdString(array->chars) : std::string{};
}

// ---- Cells and fields. ----

void nxSetCell(nxArray_tag* cell, nxSize i, nxArray_tag* value) {
  nx::ArrayPtr owned(value);
  if (!nxIsCell(cell) || i >= cell->values.size()) return;
  cell->values[i] = std::move(owned);
}

nxArray_tag* nxGetCell(const nxArray_tag* cell, nxSize i) {
  if (!nxIsCell(cell) || i >= cell->values.size()) return nullptr;
  return cell->values[i].get();
}

int nxGetNumberOfFields(const nxArray_tag* array) {
  return nxIsStruct(array) ? static_cast<int>(array->fields.size()) : 0;
}

const char* nxGetFieldNameByNumber(const nxArray_tag* array, int n) {
  if (n < 0 || n >= nxGetNumberOfFields(array)) return nullptr;
  return array->fields[static_cast<std::size_t>(n)].c_str();
}

int nxGetFieldNumber(const nxArray_tag* array, const char* name) {
  if (!name) return -1;
  for (int n = 0; n < nxGetNumberOfFields(array); ++n)
    if (array->fields[static_cast<std::size_t>(n)] == name) return n;
  return -1;
}

namespace {

nx::ArrayPtr* fieldSlot(const nxArray_tag* array, nxSize i, const char* name) {
  const int f = nxGetFieldNumber(array, name);
  if (f < 0 || i >= array->numel()) return nullptr;
  auto& values = const_cast<std::vector<nx::ArrayPtr>&>(array->values);
  return &values[i * array->fields.size() + static_cast<std::size_t>(f)];
}

}  // namespace

void nxSetField(nxArray_tag* array, nxSize i, const char* name, nxArray_tag* value) {
  nx::ArrayPtr owned(value);
  if (nx::ArrayPtr* slot = fieldSlot(array, i, name)) *slot = std::move(owned);
}

nxArray_tag* nxGetField(const nxArray_tag* array, nxSize i, const char* name) {
  nx::ArrayPtr* slot = fieldSlot(array, i, name);
  return slot ? slot->get() : nullptr;
}

// ---- Scope. ----

void nxSetArrayScope(nxArray_tag* array, int scope) {
  if (array) array->scope = scope;
}

int nxGetArrayScope(const nxArray_tag* array) {
  return array ? array->scope : nxNO_SCOPE;
}

// ---- Objects. ----

namespace krhost::arrays {

nxArray_tag* createObjectArray(nxSize m, nxSize n, std::string className) {
  auto array = std::make_unique<nxArray_tag>();
  array->classId = nxOBJECT_CLASS;
  array->dims = {m, n};
  array->objectClass = std::move(className);
  array->objects.resize(array->numel());
  return array.release();
}

const std::string& objectArrayClass(const nxArray_tag* array) {
  static const std::string none;
  return nxGetClassID(array) == nxOBJECT_CLASS ? array->objectClass : none;
}

ObjectElement* objectElement(const nxArray_tag* array, nxSize i) {
  if (nxGetClassID(array) != nxOBJECT_CLASS || i >= array->objects.size()) return nullptr;
  return array->objects[i].get();
}

bool setObjectElement(nxArray_tag* array, nxSize i, std::unique_ptr<ObjectElement> element) {
  if (nxGetClassID(array) != nxOBJECT_CLASS || i >= array->objects.size()) return false;
  // Move the old reference out first: dropping it may run code that reads this array.
  auto old = std::exchange(array->objects[i], std::move(element));
  return true;
}

}  // namespace krhost::arrays
