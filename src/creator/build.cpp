// Building a context: the context and its top network, the insert pass that makes an element
// for every block, and the connect pass that joins them as the diagram's connections say.
#include <utility>

#include "creator/creator_helper.h"
#include "creator/names.h"
#include "creator/strategy.h"
#include "creator/trace.h"
#include "creator/util.h"
#include "engine/block.h"
#include "engine/compiled.h"
#include "engine/diagram.h"
#include "engine/graph.h"
#include "ir/qor.h"

namespace kr_qor {

namespace detail {

void raise_for_block(CreatorKey key, const KRBlock* block) {
  raiseCreatorError(key, {block_full_path(block)});
}

qor_creator_helper::qor_creator_helper(qor_creator::Impl& creator, qor::Network* network,
                                       const KRRootBD* diagram, std::vector<const KRBlock*>& journal)
    : blockMap_(creator.blockMap_.get()),
      network_(network),
      types_(network->getCtx()->getTypeManager()),
      diagram_(diagram),
      contexts_(&creator.contexts_),
      creator_(&creator),
      journal_(&journal) {}

bool qor_creator_helper::preserve() const {
  return options().getPreserve() == Context::PreserveComps;
}

void collect_blocks(const krGraph* graph, std::vector<const KRBlock*>& out, Pass pass, bool flatten,
                    bool descend, const qor_creator::Impl& creator) {
  const bool skipVirtual = creator.getCreatorCtx().getPostCompileVirtual() != 0;
  // Post-compile virtual blocks are left out of the level that `graph` makes, its flattened
  // virtual subsystems included. The contents of a nonvirtual subsystem are inserted whole, so
  // the connect pass takes all of them too: a block that one pass takes and the other leaves
  // would either have no entry when a neighbour's connection asks for it, or lose its inputs.
  struct Level {
    const krGraph* graph;
    bool top;
  };
  std::vector<Level> stack{{graph, true}};
  while (!stack.empty()) {
    const Level current = stack.back();
    stack.pop_back();
    const KRBlock* owner = krGraph::GraphGetOwner(current.graph);
    for (const KRBlock* block : creator.strategy().getBlocks(current.graph)) {
      if (skipVirtual && current.top && util::isPostCompileVirtualBlock(block)) continue;
      if (flatten && !should_insert_block(block, owner)) {
        // A virtual subsystem stands for its contents, its own port blocks are left out. The
        // insert pass puts the contents in its place. The connect pass walks them even when the
        // options keep it out of nonvirtual subsystems: they were inserted into this network all
        // the same, and left unconnected they would lose the signals that feed them.
        if (is_virtual_subsystem(block)) {
          const krGraph* inner = get_subsystem_graph_graphical_time(block);
          if (pass == Pass::Insert)
            collect_blocks(inner, out, Pass::Insert, true, true, creator);
          else
            stack.push_back({inner, current.top});
        }
        continue;
      }
      out.push_back(block);
      if (pass == Pass::Connect && descend && block->getBlockType() == KRBLK_SubSystem)
        stack.push_back({get_subsystem_graph_graphical_time(block), false});
    }
  }
}

const BlockEntry& qor_creator_helper::entry_of(const KRBlock* block) const {
  const auto found = blockMap_->find(block->getHandle());
  if (found == blockMap_->end()) raise_for_block(CreatorKey::FailedToFindBlock, block);
  return found->second;
}

qor::Port* qor_creator_helper::source_port(const BlockEntry& entry, int index) const {
  qor::Port* port = nullptr;
  if (entry.port == nullptr) {
    if (entry.comp != nullptr) {
      while (entry.comp->getNumOut() <= index)
        entry.comp->addOutPort();
      port = entry.comp->getOutPort(index);
    }
  } else {
    port = entry.direction == BlockEntry::kOutputSide ? entry.outerPort : entry.port;
  }
  if (port == nullptr) raiseCreatorError(CreatorKey::PortNotInitialized);
  return port;
}

qor::Port* qor_creator_helper::destination_port(const BlockEntry& entry, int index) const {
  qor::Port* port = nullptr;
  if (entry.port == nullptr) {
    if (entry.comp != nullptr) {
      while (entry.comp->getNumIn() <= index)
        entry.comp->addInPort();
      port = entry.comp->getInPort(index);
    }
  } else {
    port = entry.direction == BlockEntry::kInputSide ? entry.outerPort : entry.port;
  }
  if (port == nullptr) raiseCreatorError(CreatorKey::PortNotInitialized);
  return port;
}

void qor_creator_helper::connect_block(const KRBlock* block) {
  const std::unique_ptr<TraversalStrategy> walk = strategy().clone(block);
  const BlockEntry* destination = nullptr;
  for (const TraversalStrategy::Ptr& cursor : *walk) {
    const KRBlock* source = cursor.block();
    // An input without a source, or whose source names no output, stays unconnected.
    if (source == nullptr) continue;
    const int srcIndex = cursor.srcPortIdx();
    const krPort* enginePort = cursor.port();
    if (srcIndex < 0 || enginePort == nullptr) continue;
    const int dstIndex = cursor.dstPortIdx();

    trace("Connecting ", lazy([&] { return block_full_path(source); }), ", port ", srcIndex + 1, " --> ",
          lazy([&] { return block_full_path(block); }), ", port ", dstIndex + 1);
    qor::Port* src = source_port(entry_of(source), srcIndex);
    if (destination == nullptr) destination = &entry_of(block);
    qor::Port* dst = destination_port(*destination, dstIndex);

    if (src->getOwner()->getNetwork() != dst->getOwner()->getNetwork()) {
      trace("Ports are not in the same network.  Inserting goto/from pair");
      connect_through_goto(src, dst, enginePort);
    } else {
      trace("Executing connect ports");
      connect_ports(src, dst, enginePort);
    }
  }
}

void qor_creator_helper::insert_pass(const krGraph* graph) {
  if (const KRCompBD* compiled = strategy().getRoot()) {
    // One entry and one observer for nearly every block: grow the maps once, not step by step.
    const std::size_t expected = blockMap_->size() + KreCompilerDataMem::getNumBlocks(compiled);
    blockMap_->reserve(expected);
    creator_->observerMap_->reserve(expected);
  }
  std::vector<const KRBlock*> blocks;
  collect_blocks(graph, blocks, Pass::Insert, strategy().flattenVirtualSubsystem(), true, *creator_);
  order_port_blocks(blocks);
  // Every block is tried, even after one has failed, so that the trace names each failure.
  bool complete = true;
  for (const KRBlock* block : blocks)
    complete = insert_block(block) && complete;
  if (!complete) raiseCreatorError(CreatorKey::MapIncomplete);
}

void qor_creator_helper::connect_pass(const krGraph* graph) {
  std::vector<const KRBlock*> destinations;
  collect_blocks(graph, destinations, Pass::Connect, strategy().flattenVirtualSubsystem(),
                 options().shouldDescendLibrarySubsystem(), *creator_);
  if (traceEnabled())
    for (const KRBlock* block : destinations)
      trace("Block: ", block_full_path(block));
  for (const KRBlock* block : destinations)
    connect_block(block);
}

}  // namespace detail

namespace {

/// Readies the top network of a new context: drawn, rendered for code generation, standing for
/// the diagram object of `handle`, named `name` with its "/" doubled.
void set_up_top_network(qor::Ctx& ctx, qor::Network& network, double handle, const std::string& name) {
  network.setShouldDraw(true);
  network.setRenderCodegenQor(true);
  ctx.setTopNetwork(&network);
  network.setSource(handle);
  network.setName(escape_slashes(name));
}

}  // namespace

void qor_creator::Impl::createCore(const krGraph* graph, const std::string& ctxName,
                                   const std::string& networkName, double handle, const KRRootBD* diagram) {
  qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
  qor::Ctx* ctx = nullptr;
  std::vector<const KRBlock*> journal;
  try {
    ctx = registry->createCtx(ctxName, 0, 1);
    if (ctx == nullptr) raiseCreatorError(CreatorKey::FailedToGetRootGraph);
    qor::Network* network = ctx->newNetwork();
    insertCtx(ctx, NoSearch);
    set_up_top_network(*ctx, *network, handle, networkName);

    detail::qor_creator_helper helper(*this, network, diagram, journal);
    strategy_->setRoot(diagram == nullptr ? nullptr : diagram->getCompBd(false));
    if (graph == nullptr || diagram == nullptr) raiseCreatorError(CreatorKey::FailedToGetRootGraph);
    helper.insert_pass(graph);
    helper.connect_pass(graph);
  } catch (...) {
    krsv::DiagnosticPtr diagnostic = krsvCreateDiagnosticFromCatchClause();
    undoFailedBuild(ctx, ctxName, journal);
    if (!diagnostic) throw;
    krsvThrowIExceptionFromDiagnostic(std::move(diagnostic), nullptr);
  }
}

void qor_creator::Impl::undoFailedBuild(qor::Ctx* ctx, const std::string& ctxName,
                                        const std::vector<const KRBlock*>& entered) {
  try {
    // Removing the context takes its observers, their entries and its list entry with it.
    qor::QorGlobalCtx* registry = qor::QorIxtDriver::getQorGlobalCtx();
    if (ctx != nullptr && registry->findCtx(ctxName) == ctx) registry->removeCtx(ctxName);
    // What is left was entered but not yet observed.
    for (const KRBlock* block : entered) {
      dropObserved(block);
      blockMap_->erase(block->getHandle());
    }
  } catch (...) {
    // The failure being reported matters more than one met while undoing it.
  }
}

}  // namespace kr_qor
