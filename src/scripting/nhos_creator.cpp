// The scripting creator's native object: construction with a fresh implementation, and the
// three members that argument-less scripting methods are bound to.
#include "scripting/nhos_creator.h"

#include "modelgen/model_generation.h"

namespace kr_qor::NHOS {

creator::creator(std::uint32_t eventKind) : qor_handler(eventKind), qor_creator(new Impl()) {}

creator::~creator() = default;

void creator::killRedundantBufferComps() {
  impl().kill_redundant_buffer_comps();
}

void creator::generateModel() {
  generateModelFromCtx(getCurrentCtx());
}

void creator::clearComponentMap() {
  impl().clearComponentMap();
}

creator::Impl::~Impl() = default;

}  // namespace kr_qor::NHOS
