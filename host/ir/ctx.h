// A context: the networks of one model, its top network and its type manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ir/network.h"
#include "ir/observer.h"
#include "ir/types.h"

namespace qor {

class QorGlobalCtx;

/// A named context, owned by the registry (`QorGlobalCtx`). It owns its networks, in creation
/// order, and its types. Removing it from the registry first tells the observers of the
/// context, then those of the components and ports of each network (network order, each
/// component before its ports, network ports last with their owners before them); every
/// element still exists while they are told. Then all of it is destroyed.
class Ctx : public Subject {
 public:
  ~Ctx() override;

  const std::string& getName() const { return name_; }
  /// The name of the model the context stands for; the IR gives it no meaning.
  const std::string& getModelName() const { return modelName_; }
  void setModelName(std::string name) { modelName_ = std::move(name); }

  /// The top network, or null until one is set.
  Network* getTopNetwork() const { return top_; }
  /// Makes `network` the top network; a network of another context is refused
  /// (krsv::IException "qor:NotInContext").
  void setTopNetwork(Network* network);

  /// The first network in creation order, or null; the others follow by `Network::nextNetwork`.
  Network* getFirstNetwork() const { return networks_.empty() ? nullptr : networks_.front().get(); }
  /// Makes a network with an empty name.
  Network* newNetwork();
  /// Makes a network named `name`; the first two arguments must be 0, else null. A context
  /// that is being removed makes no networks.
  Network* createNetwork(int reserved1, int reserved2, const std::string& name);

  TypeManager* getTypeManager() { return &types_; }
  const TypeManager* getTypeManager() const { return &types_; }

 private:
  friend class Network;
  friend class QorGlobalCtx;

  explicit Ctx(std::string name) : name_(std::move(name)) {}
  /// Tells every observer of the context and its contents that they go.
  void notifyDeletedAll();

  std::string name_;
  std::string modelName_;
  TypeManager types_;
  std::vector<std::unique_ptr<Network>> networks_;
  Network* top_ = nullptr;
  bool dying_ = false;
};

}  // namespace qor
