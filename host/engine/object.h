// Objects of the block-diagram engine that a handle names, and the look-up from a handle to
// the live object.
#pragma once

/// Kinds of object that a handle names (`KorvelObject::getObjectKind`).
enum KorvelObjectKind : int {
  KR_OBJ_BLOCK = 1,
  KR_OBJ_PORT = 2,
  KR_OBJ_ROOT_BLOCK_DIAGRAM = 7,
};

/// Base of every engine object that has a handle: blocks, ports and root block diagrams.
/// Handles are positive doubles with a fractional part (never whole numbers), handed out in
/// creation order and never reused in the life of the process, not even after
/// `krhost::testing::resetHost`. An object unregisters its handle when it is destroyed, so a
/// stale handle names nothing.
class KorvelObject {
 public:
  virtual ~KorvelObject();
  KorvelObject(const KorvelObject&) = delete;
  KorvelObject& operator=(const KorvelObject&) = delete;

  double getHandle() const { return handle_; }
  /// One of `KorvelObjectKind`.
  int getObjectKind() const { return kind_; }

 protected:
  /// Takes the next handle and registers the object under it.
  explicit KorvelObject(int kind);

 private:
  double handle_;
  int kind_;
};

namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility {

/// The live object that `handle` names, or null for a handle that names nothing (never given
/// out, stale, NaN). A root block diagram has kind 7 and may be `static_cast` to `KRRootBD`.
KorvelObject* Handle2KorvelObject(double handle);

}  // namespace KRGraphicalClasses::KRBlockDiagramAPI::Utility
