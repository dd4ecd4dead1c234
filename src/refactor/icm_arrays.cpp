// The Numora structure arrays of the class-instance analysis's records. Every array is owned
// by a smart pointer until the array that holds it takes it over, so a failure half way
// leaves nothing behind.
#include <vector>

#include "arrays/nx.h"
#include "refactor/icm_records.h"

namespace kr_qor {

namespace {

/// The scope that the arrays handed to Numora carry.
constexpr int kResultScope = 6;

// Takes the raw array into a smart pointer before the scope call, so an exception thrown there
// still frees it.
nx::ArrayPtr scoped(nxArray_tag* array) {
  nx::ArrayPtr owned(array);
  nxSetArrayScope(owned.get(), kResultScope);
  return owned;
}

// The string is read up to its first null character, because only the character pointer is passed.
nx::ArrayPtr text(const std::string& value) {
  return scoped(nxCreateString(value.c_str()));
}

nx::ArrayPtr number(double value) {
  return scoped(nxCreateDoubleScalar(value));
}

/// An N-by-1 structure array.
nx::ArrayPtr structArray(std::size_t n, std::vector<const char*> fields) {
  const nxSize dims[1] = {n};
  return scoped(nxCreateStructArray(1, dims, static_cast<int>(fields.size()), fields.data()));
}

// Releases `value` to the structure array, which holds it from then on. The value may be null: the
// "Objects" field gets a null when a class record has no objects.
void setField(const nx::ArrayPtr& array, std::size_t i, const char* name, nx::ArrayPtr value) {
  nxSetField(array.get(), i, name, value.release());
}

/// A K-by-1 cell array of the values, each made by `make`.
template <class T, class Make>
nx::ArrayPtr cells(const std::vector<T>& values, Make make) {
  // No values give a 0-by-1 cell array and not null, so "GetFcns", "SetFcns", "GetCalls" and
  // "SetCalls" are set to a real array even when empty.
  nx::ArrayPtr array = scoped(nxCreateCellMatrix(values.size(), 1));
  for (std::size_t i = 0; i < values.size(); ++i)
    nxSetCell(array.get(), i, make(values[i]).release());
  return array;
}

// An empty list gives a structure array of no elements that still has its three field names.
// "ThisIn" and "ThisOut" are empty texts for a function found through a mask value.
nx::ArrayPtr memberFcnsArray(const MemberFcns& fcns) {
  nx::ArrayPtr array = structArray(fcns.size(), {"Fcn", "ThisIn", "ThisOut"});
  for (std::size_t i = 0; i < fcns.size(); ++i) {
    setField(array, i, "Fcn", text(fcns[i].path));
    setField(array, i, "ThisIn", text(fcns[i].thisIn));
    setField(array, i, "ThisOut", text(fcns[i].thisOut));
  }
  return array;
}

// Each pair is (instance handle, This store handle); the second number is -1 where the call has no
// This store, and it is passed on as it is.
nx::ArrayPtr fcnCallsArray(const std::vector<std::pair<double, double>>& calls) {
  nx::ArrayPtr array = structArray(calls.size(), {"LinkedSS", "This"});
  for (std::size_t i = 0; i < calls.size(); ++i) {
    setField(array, i, "LinkedSS", number(calls[i].first));
    setField(array, i, "This", number(calls[i].second));
  }
  return array;
}

}  // namespace

// Builds the nested arrays from the inside out: each field's value is finished before setField
// hands it over, so a partly filled child never hangs in the parent.
nx::ArrayPtr classesToStructArray(const ClassRecords& records) {
  if (records.empty()) return nullptr;
  nx::ArrayPtr array = structArray(
      records.size(), {"Class", "HasThis", "MaskParamType", "MemberFcns", "GetFcns", "SetFcns", "Objects"});
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ClassRecord& record = records[i];
    setField(array, i, "Class", text(record.className));
    setField(array, i, "HasThis", scoped(nxCreateLogicalScalar(record.hasThis)));
    setField(array, i, "MaskParamType", text(record.maskParamType));
    setField(array, i, "MemberFcns", memberFcnsArray(record.memberFcns));
    // `text` turns each path into a string cell. The paths come already sorted from the record,
    // and the cells keep that order.
    setField(array, i, "GetFcns", cells(record.getFcnNames, text));
    setField(array, i, "SetFcns", cells(record.setFcnNames, text));
    setField(array, i, "Objects", objectsToStructArray(record.objects));
  }
  return array;
}

// Null for an empty list differs from memberFcnsArray and fcnCallsArray, which return an array of
// no elements.
nx::ArrayPtr objectsToStructArray(const std::vector<ObjectRecord>& objects) {
  if (objects.empty()) return nullptr;
  nx::ArrayPtr array = structArray(objects.size(), {"DSM", "FcnCalls", "GetCalls", "SetCalls"});
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ObjectRecord& object = objects[i];
    setField(array, i, "DSM", number(object.dataStoreHandle));
    setField(array, i, "FcnCalls", fcnCallsArray(object.functionCalls));
    setField(array, i, "GetCalls", cells(object.getCallHandles, number));
    setField(array, i, "SetCalls", cells(object.setCallHandles, number));
  }
  return array;
}

}  // namespace kr_qor
