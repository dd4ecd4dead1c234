// The Numora array interface: numeric, logical, character, cell and structure arrays in
// column order, each with an array scope. Objects of the class-object system live in arrays
// too (see objects/om.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// An array of the host's scripting environment. Opaque; made and destroyed by the calls below.
struct nxArray_tag;

enum nxClassID : int {
  nxUNKNOWN_CLASS = 0,
  nxCELL_CLASS,
  nxSTRUCT_CLASS,
  nxLOGICAL_CLASS,
  nxCHAR_CLASS,
  nxDOUBLE_CLASS,
  nxSINGLE_CLASS,
  nxINT8_CLASS,
  nxUINT8_CLASS,
  nxINT16_CLASS,
  nxUINT16_CLASS,
  nxINT32_CLASS,
  nxUINT32_CLASS,
  nxINT64_CLASS,
  nxUINT64_CLASS,
  nxOBJECT_CLASS,
};

enum nxComplexity : int { nxREAL = 0, nxCOMPLEX = 1 };

using nxSize = std::size_t;

/// Scope of an array that was never given one.
inline constexpr int nxNO_SCOPE = 0;

// ---- Making arrays. Each call returns a new array that the caller owns. ----

nxArray_tag* nxCreateDoubleScalar(double value);
/// A real numeric scalar of the given numeric class holding `value` converted to it. Integer
/// classes round halves away from zero and saturate, NaN becomes 0; a class that is neither
/// numeric nor logical gives null.
nxArray_tag* nxCreateNumericScalar(nxClassID classId, double value);
/// An m-by-n numeric (or logical) matrix of zeros; complex matrices keep a second, imaginary
/// part. Any other class gives null.
nxArray_tag* nxCreateNumericMatrix(nxSize m, nxSize n, nxClassID classId, nxComplexity complexity);
nxArray_tag* nxCreateDoubleMatrix(nxSize m, nxSize n, nxComplexity complexity);
nxArray_tag* nxCreateLogicalScalar(bool value);
/// A 1-by-n character array of the UTF-8 text (kept as UTF-16); null gives an empty 0-by-0 one.
nxArray_tag* nxCreateString(const char* text);
/// An m-by-n cell array of empty cells.
nxArray_tag* nxCreateCellMatrix(nxSize m, nxSize n);
/// A structure array with `ndim` dimensions and the given fields, every field empty. Fewer than
/// two dimensions are padded with 1 (one dimension of size N is N-by-1); trailing singleton
/// dimensions after the second are dropped. A null, empty or repeated field name gives null.
nxArray_tag* nxCreateStructArray(nxSize ndim, const nxSize* dims, int nfields, const char** fieldNames);
/// A deep copy, scope included. Objects in it are shared for handle classes and copied for value
/// classes (see objects/om.h).
nxArray_tag* nxDuplicateArray(const nxArray_tag* array);
/// Destroys an array and everything it holds; null is ignored.
void nxDestroyArray(nxArray_tag* array);

// ---- Reading arrays. A null array answers as an empty double array. ----

nxClassID nxGetClassID(const nxArray_tag* array);
bool nxIsChar(const nxArray_tag* array);
bool nxIsCell(const nxArray_tag* array);
bool nxIsStruct(const nxArray_tag* array);
bool nxIsDouble(const nxArray_tag* array);
bool nxIsNumeric(const nxArray_tag* array);
bool nxIsLogical(const nxArray_tag* array);
bool nxIsComplex(const nxArray_tag* array);
bool nxIsEmpty(const nxArray_tag* array);

nxSize nxGetM(const nxArray_tag* array);
/// The product of all dimensions after the first.
nxSize nxGetN(const nxArray_tag* array);
nxSize nxGetNumberOfElements(const nxArray_tag* array);
nxSize nxGetNumberOfDimensions(const nxArray_tag* array);
const nxSize* nxGetDimensions(const nxArray_tag* array);

/// The real data of a double array, or null for any other array.
double* nxGetPr(const nxArray_tag* array);
/// The imaginary data of a complex double array, or null.
double* nxGetPi(const nxArray_tag* array);
/// Element i of a numeric or logical array converted to double (0 for an element of another
/// class). Throws krsv::IException "nx:IndexOutOfRange" when the array, null included, has
/// no element i.
double nxGetElementAsDouble(const nxArray_tag* array, nxSize i);
/// Element 0 converted to double; 0 for an empty or non-numeric array.
double nxGetScalar(const nxArray_tag* array);
/// The UTF-16 characters of a character array (not zero-terminated), or null.
const char16_t* nxGetChars(const nxArray_tag* array);
/// The characters of a character array as UTF-8; empty text for any other array.
std::string nxArrayToStdString(const nxArray_tag* array);

// ---- Cells and fields. Setting takes over the value and destroys what stood there. ----

void nxSetCell(nxArray_tag* cell, nxSize i, nxArray_tag* value);
/// The array in cell i (still owned by the cell array), or null when empty or out of range.
nxArray_tag* nxGetCell(const nxArray_tag* cell, nxSize i);

int nxGetNumberOfFields(const nxArray_tag* array);
/// The name of field `n`, or null.
const char* nxGetFieldNameByNumber(const nxArray_tag* array, int n);
/// The number of the named field, or -1.
int nxGetFieldNumber(const nxArray_tag* array, const char* name);
/// Sets field `name` of element i; a field that the structure lacks is not added (the value
/// is destroyed).
void nxSetField(nxArray_tag* array, nxSize i, const char* name, nxArray_tag* value);
/// The value of field `name` of element i (owned by the structure), or null.
nxArray_tag* nxGetField(const nxArray_tag* array, nxSize i, const char* name);

// ---- Scope. ----

/// Records the array's scope; the stand-in keeps it and does nothing else with it.
void nxSetArrayScope(nxArray_tag* array, int scope);
/// The recorded scope, nxNO_SCOPE when none was set.
int nxGetArrayScope(const nxArray_tag* array);

namespace nx {

/// Destroys an array when its owner goes.
struct ArrayDeleter {
  void operator()(nxArray_tag* array) const { nxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<nxArray_tag, ArrayDeleter>;

}  // namespace nx

namespace matrix {

/// Hands an array over to the host's scripting environment, for a method's result slot.
inline nxArray_tag* to_numora(nx::ArrayPtr array) {
  return array.release();
}

}  // namespace matrix
