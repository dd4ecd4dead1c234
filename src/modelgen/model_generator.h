// The working object of one model generation: the walk over a context's networks, the blocks
// it adds for components and ports, the parameters it copies to subsystems, the placement of
// the blocks it made and the lines between them. Every change goes through the Numora
// evaluator ("add_block", "set_param", "get_param", "add_line").
#pragma once

#include <array>
#include <deque>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qor {
class Component;
class Ctx;
class Network;
class NetworkInstComp;
class Port;
}  // namespace qor

namespace kr_qor {

/// Draws one context into the system "gen_<context name>" (a diagram or a subsystem block) and
/// lives for that one call.
///
/// A block path is a system path, "/" and a block name ("//" for a "/" inside the name). Once
/// a component or port has its block, every later call that names it (positions, lines, the
/// contents of a subsystem) uses the name that the host gave the block, which differs from the
/// component's own when that name was empty or already taken in the system.
class ModelGenerator {
 public:
  /// What one generation met.
  struct Outcome {
    /// False when "gen_<context name>" names neither an open diagram nor a subsystem block;
    /// nothing is drawn then.
    bool diagramFound = false;
    /// The "add_block" calls that the diagram refused.
    int refusedBlocks = 0;
  };

  /// A generator for `ctx` (not null, not owned) that writes its progress lines to `out`.
  ModelGenerator(qor::Ctx* ctx, std::ostream& out);

  /// Draws the top network, and below it every network marked to be drawn. Afterwards each
  /// component of the context holds the handle of the block drawn for it this time, -1.0 when
  /// none was. Never throws for a refused host call.
  Outcome runModelGeneration();

  /// The system path of the context: "gen_" and its name.
  std::string rootPath() const;

  /// `text` with each tab, line feed, form feed and carriage return as a blank.
  static std::string sanitizeBlockName(std::string text);
  /// The size a placed block is given: 22 high for each input or output (the larger count), 5
  /// wide for each byte of its longest input name plus its longest output name.
  static std::pair<double, double> estimateBlockSize(const qor::Component* c);
  /// Whether lines may end at `c`: marked to be drawn, drawn for code generation, or a Goto or
  /// From block that exists.
  static bool isDrawnComponent(const qor::Component* c);
  static bool isPortBlockWithSource(const qor::Component* c);

 private:
  // The walk (model_generator.cpp).
  void genNetwork(const std::string& system, qor::Network* network);
  void drawNetworkContents(const std::string& system, qor::Network* network);
  void drawComponent(const std::string& system, qor::Component* c);
  void drawSubsystem(const std::string& system, const std::string& path, qor::NetworkInstComp* instance);
  void drawPlainBlock(const std::string& path, qor::Component* c);
  void drawCtxRefBlock(const std::string& path, qor::Component* c);
  void drawBlock(const std::string& path, qor::Component* c);

  // Blocks and ports (blocks.cpp).
  /// Adds the subsystem block of `instance` at `path` in `system` with its position and port
  /// blocks; returns the path of the block made, empty when the host refused it.
  std::string addSubsystemBlock(const std::string& system, const std::string& path,
                                qor::NetworkInstComp* instance);
  void drawNetworkPorts(const std::string& system, qor::Network* network);
  void drawInports(const std::string& system, qor::Network* network);
  void drawOutports(const std::string& system, qor::Network* network);
  double addBlockByHandle(const std::string& path, double source);
  double addBlockByPath(const std::string& source, const std::string& path);
  double addLibraryBlockForComponent(qor::Component* c, const std::string& libraryPath,
                                     const std::string& path);
  std::string originalPortBlockPath(const qor::Network* network, const qor::Port* port) const;
  void copyGeneratedSubsystemParams(const std::string& path, const qor::NetworkInstComp* instance);
  void copyMaskParams(const std::string& path, double source);
  void copySubsystemParams(const std::string& path, double source);
  void copyParam(double source, const std::string& path, const char* name);
  /// Remembers the name of the block `handle` (when it names one) as the block of `owner`.
  void recordBlock(const qor::Component* owner, double handle);
  /// The name of the block of a component or of a network port's owner: the recorded one, else
  /// `fallback`.
  const std::string& blockName(const qor::Component* owner, const std::string& fallback) const;
  /// The name that stands for `port` at its end of a line: a network port's block, else its
  /// owner's block.
  const std::string& endName(const qor::Port* port) const;
  /// The names that receive `port`'s signal, in receiver order (see `endName`). Empty for a port
  /// without a signal.
  std::vector<std::string> receiverNames(const qor::Port* port) const;

  // Placement (placement.cpp).
  void extendInportBox(const std::string& path);
  void placePendingInports(const std::string& system);
  /// Places the Inport at `path` `gap` below the stack and grows the stack by it.
  void stackInport(const std::string& path, double gap);
  /// Starts the stack with the Inport at `path` where the host put it, in the stack's block
  /// size; false when its position cannot be read.
  bool startInportStack(const std::string& path);
  void layoutNetwork(const std::string& system, qor::Network* network);
  void placeReceivers(const std::vector<qor::Port*>& ports, const std::string& system);
  void placeComponent(const std::string& system, qor::Component* c, const std::array<double, 4>& source);
  /// The "Position" of the block at `path`; false when it cannot be read.
  static bool readPosition(const std::string& path, std::array<double, 4>& position);
  /// The same, writing "no Position info:  " and the path when it cannot be read.
  bool readReportedPosition(const std::string& path, std::array<double, 4>& position);
  static void setPosition(const std::string& path, const std::array<double, 4>& position);

  // Lines (lines.cpp).
  void drawLines(const std::string& system, qor::Network* network);
  void addLine(const std::string& system, const std::string& source, int sourceNumber,
               const std::string& destination, int destinationNumber);

  qor::Ctx* ctx_;
  std::ostream& out_;
  Outcome outcome_;

  std::vector<qor::Port*> pendingInports_;
  /// Left, top, right, bottom.
  std::array<double, 4> inportBox_{};
  bool inportBoxValid_ = false;
  double blockWidth_ = 14.0;
  /// No Inport block has been copied before the first one is; a square stands in until then.
  double blockHeight_ = 14.0;
  double horizontalGap_ = 100.0;
  double verticalGap_ = 40.0;

  std::deque<qor::Component*> workQueue_;
  std::unordered_set<const qor::Component*> visited_;
  /// The names of the blocks made so far, as path pieces, by component (network ports by their
  /// owner component).
  std::unordered_map<const qor::Component*, std::string> blockNames_;
};

}  // namespace kr_qor
