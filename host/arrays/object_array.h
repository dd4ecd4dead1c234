// Arrays of class objects as the array interface keeps them. Only the class-object system uses
// this header: it supplies the references that the elements hold, the array holds them.
#pragma once

#include <memory>
#include <string>

#include "arrays/nx.h"

namespace krhost::arrays {

/// One element of an object array: a reference to an object, made by the class-object system.
/// Destroying the element drops the reference.
class ObjectElement {
 public:
  virtual ~ObjectElement() = default;
  /// The element of a duplicated array: the same object for a handle class, a copy for a value
  /// class. May throw when the copy fails.
  virtual std::unique_ptr<ObjectElement> duplicate() const = 0;
};

/// An m-by-n array of objects of `className` (a full class name), every element empty.
nxArray_tag* createObjectArray(nxSize m, nxSize n, std::string className);

/// The class name an object array was made with; empty for any other array.
const std::string& objectArrayClass(const nxArray_tag* array);

/// Element i of an object array (still owned by the array), or null when the element is empty,
/// out of range, or the array holds no objects.
ObjectElement* objectElement(const nxArray_tag* array, nxSize i);

/// Puts `element` into element i, dropping what stood there. Returns false, and drops
/// `element`, when the array holds no objects or i is out of range.
bool setObjectElement(nxArray_tag* array, nxSize i, std::unique_ptr<ObjectElement> element);

}  // namespace krhost::arrays
