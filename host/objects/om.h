// Objects in arrays, and calls of methods by name: what the library uses to hand an instance
// back to the scripting environment and to run a script class's method.
//
// How a call finds its method. The search starts at the class of the object (element 0 of the
// first argument) and walks its ancestry: the class itself, then its bases depth first, in the
// order they were given. A script class that defines the name answers with its body. A
// registered class that has methods of that name answers with one of them, its overloads told
// apart by counts: only overloads with as many inputs as the call has arguments (the object
// included) are considered; a call that asks for no result takes the first of them in the
// order they were added, a call that asks for n results the last one added that declares at
// least n outputs. So for the three "ident" methods of "Handler", `h.ident(kind)` (2 arguments)
// reaches the kind change, `h.ident()` with no result the one that leaves the registry, and
// `id = h.ident()` the one that answers the id. A method named as its class is a constructor
// and is reached only by constructing. Static methods are reached only by a call on a class
// with no object. A failed search, an argument that does not convert, an abstract method that
// no script class implements, and a method that fills fewer results than asked all fail the
// call with a diagnostic of component "nhos".
#pragma once

#include "arrays/nx.h"
#include "objects/method_info.h"
#include "objects/object.h"

/// The host's public client, for calls that the library makes on a script's behalf.
nhos::HOSClient* HOSGetPublicClient();

/// A new m-by-n array for objects of the class of that full name, every element empty (the
/// caller owns it). Null for a class that does not exist.
nxArray_tag* omCreateNHOSMatrix(nxSize m, nxSize n, const char* className);

/// Puts a reference to `object` into element i (null empties the element). The array keeps the
/// instance alive; the instance itself is stored, not a copy, also for value classes. Throws
/// krsv::IException when `array` is no object array, i is out of range, or the object's class
/// is not the array's class or derived from it.
void omSetArrayElement(nxArray_tag* array, nxSize i, nhos::HOSObjectInterface* object);

/// The interface of the instance in element i, valid while the instance lives; null when the
/// element is empty, out of range, or the array holds no objects.
nhos::HOSObjectInterface* omGetArrayElement(const nxArray_tag* array, nxSize i);

/// Calls method `methodName` as a script would. When the first argument holds an object of
/// class `className` (or of a class derived from it), the method is looked up on the object's
/// own class and gets every argument; otherwise a static method of `className` is called. The
/// arguments stay the caller's; the first `nlhs` results go into `plhs`, which the caller owns
/// afterwards. Throws krsv::IException when the call fails (the slots are then null), also for
/// an unknown class or method and a null client. `flag` is kept for the host's callers.
void omCallMethod(const char* className, const char* methodName, nhos::HOSClient* client, int nlhs,
                  nxArray_tag* plhs[], int nrhs, nxArray_tag* prhs[], bool flag);
