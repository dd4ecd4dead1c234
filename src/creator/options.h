// The options with which a creator builds QOR contexts from block diagrams: whether made
// elements are preserved, which source traversal is used, whether post-compile virtual blocks
// take part, and whether the creator descends into referenced models and subsystems.
#pragma once

#include <cstdint>

#include "support/export.h"

namespace kr_qor {

/// Creation options: a plain value of five 32-bit fields, all 0 by default. For the four
/// yes/no fields 0 is the affirmative value. No field is validated: each stores whatever value
/// it is given, and the creator decides what an unknown value means.
class KRQOR_EXPORT Context {
 public:
  /// 0 marks made components and signals as preserved; any other value does not.
  enum Preserve : std::uint32_t { PreserveComps = 0, DoNotPreserveComps = 1 };
  /// Which traversal strategy the creator uses; other values keep the creator's strategy.
  enum SourceApi : std::uint32_t { GraphicalSrc = 0, ActualSrc = 1, GraphicalContextSrc = 2 };
  /// 0 keeps post-compile virtual blocks; any other value leaves them out.
  enum UsePostCompileVirtualBlocks : std::uint32_t { KeepPostCompileVirtual = 0, SkipPostCompileVirtual = 1 };
  /// 0 links a model reference to the creator's context of the referenced model; any other
  /// value gives it a fresh, empty context.
  enum DescendModelRefHierarchy : std::uint32_t { DescendModelRef = 0, DoNotDescendModelRef = 1 };
  /// 0 builds the contents of nonvirtual subsystems; any other value leaves their networks empty.
  enum DescendLibrarySubsystem : std::uint32_t { DescendLibrarySub = 0, DoNotDescendLibrarySub = 1 };

  Context() = default;

  void setFlag(Preserve value) { preserve_ = value; }
  void setFlag(SourceApi value) { sourceApi_ = value; }
  void setFlag(UsePostCompileVirtualBlocks value) { postCompileVirtual_ = value; }

  Preserve getPreserve() const { return preserve_; }
  SourceApi getSourceApi() const { return sourceApi_; }
  UsePostCompileVirtualBlocks getPostCompileVirtual() const { return postCompileVirtual_; }

  /// True when DescendModelRefHierarchy is 0.
  bool shouldDescendModelReferenceHierarchy() const { return descendModelRef_ == DescendModelRef; }
  void setDescendModelReferenceHierarchy(DescendModelRefHierarchy value) { descendModelRef_ = value; }

  /// True when DescendLibrarySubsystem is 0.
  bool shouldDescendLibrarySubsystem() const { return descendLibrarySub_ == DescendLibrarySub; }
  void setDescendLibrarySubsystem(DescendLibrarySubsystem value) { descendLibrarySub_ = value; }

  /// All five fields equal.
  friend bool operator==(const Context&, const Context&) = default;

 private:
  Preserve preserve_ = PreserveComps;
  SourceApi sourceApi_ = GraphicalSrc;
  UsePostCompileVirtualBlocks postCompileVirtual_ = KeepPostCompileVirtual;
  DescendModelRefHierarchy descendModelRef_ = DescendModelRef;
  DescendLibrarySubsystem descendLibrarySub_ = DescendLibrarySub;
};

}  // namespace kr_qor
