// The entry of model generation: one generator for the context, and the closing line that
// says whether the drawing is complete or what failed.
#include "modelgen/model_generation.h"

#include <exception>
#include <iostream>
#include <ostream>
#include <string>

#include "modelgen/model_generator.h"

namespace kr_qor {

namespace {

constexpr const char* kComplete = ".....Model Generation Complete!";
constexpr const char* kFailed = ".....Model Generation Failed: ";

/// The closing line of a generation.
void writeOutcome(std::ostream& out, const std::string& system, const ModelGenerator::Outcome& outcome) {
  if (!outcome.diagramFound) {
    out << kFailed << "no diagram " << system << '\n';
  } else if (outcome.refusedBlocks > 0) {
    out << kFailed << outcome.refusedBlocks << (outcome.refusedBlocks == 1 ? " block" : " blocks")
        << " refused in " << system << '\n';
  } else {
    out << kComplete << '\n';
  }
}

}  // namespace

void generateModelFromCtx(qor::Ctx* ctx) {
  generateModelFromCtx(ctx, std::cout);
}

void generateModelFromCtx(qor::Ctx* ctx, std::ostream& out) {
  // The caller is the host's scripting layer: nothing may leave this entry.
  try {
    if (ctx == nullptr) {
      out << kFailed << "no context\n";
      return;
    }
    ModelGenerator generator(ctx, out);
    const ModelGenerator::Outcome outcome = generator.runModelGeneration();
    writeOutcome(out, generator.rootPath(), outcome);
  } catch (const std::exception& error) {
    out << kFailed << error.what() << '\n';
  } catch (...) {
    out << kFailed << "an unknown error\n";
  }
}

}  // namespace kr_qor
