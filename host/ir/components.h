// The kinds of component: blocks, network instances, context references, Goto/From pairs,
// buffers and annotations.
#pragma once

#include <memory>
#include <string>

#include "ir/component.h"
#include "ir/observer.h"

namespace qor {

class Ctx;

/// A block of the diagram, or one that a refactoring adds. It keeps the block type or library
/// path text of its factory.
class BlockComp : public Component {
 public:
  /// Makes a block component with `numIn` unnamed data inputs and `numOut` outputs. The first
  /// two arguments must be 1 and the counts not negative, else `newComp` gives null.
  class Factory : public ComponentFactory {
   public:
    Factory(int reserved1, int reserved2, int numIn, int numOut, std::string blockType);

   private:
    std::unique_ptr<Component> make(Network& network) const override;
    bool valid_;
    int numIn_;
    int numOut_;
    std::string blockType_;
  };

  const std::string& getBlockType() const { return blockType_; }
  const char* getClassName() const override { return "block_comp"; }

 private:
  BlockComp(Network& network, std::string blockType) : Component(network), blockType_(std::move(blockType)) {}
  std::string blockType_;
};

/// An instance of a network of the same context. When it is made, its ports mirror the
/// network's (kinds and names in order); later the network and the instance take ports
/// separately. The network lists its instances in creation order (`Network::getFirstInstance`).
class NetworkInstComp : public Component {
 public:
  /// `newComp` gives null for a null network, a network of another context, or the network the
  /// instance would lie in.
  class Factory : public ComponentFactory {
   public:
    explicit Factory(Network* network) : network_(network) {}

   private:
    std::unique_ptr<Component> make(Network& network) const override;
    Network* network_;
  };

  Network* getReferenceNetwork() const { return reference_; }
  bool isNetworkInstance() const override { return true; }
  const char* getClassName() const override { return "network_inst_comp"; }

 private:
  friend class Network;
  NetworkInstComp(Network& network, Network* reference);
  Network* reference_;
  /// The instance's place in its network's list of instances.
  std::list<NetworkInstComp*>::iterator instancePosition_;
};

/// A reference to another context, with its own data ports. It outlives its target safely:
/// once the target is removed, `getReferenceCtx` gives null.
class CtxRefComp : public Component {
 public:
  /// The first two arguments must be 1, the counts not negative and the context given, else
  /// `newComp` gives null.
  class Factory : public ComponentFactory {
   public:
    Factory(int reserved1, int reserved2, int numIn, int numOut, Ctx* ctx);

   private:
    std::unique_ptr<Component> make(Network& network) const override;
    bool valid_;
    int numIn_;
    int numOut_;
    Ctx* ctx_;
  };

  /// The referenced context, or null once it has been removed.
  Ctx* getReferenceCtx() const;
  bool isCtxReference() const override { return true; }
  const char* getClassName() const override { return "ctx_ref_comp"; }

 private:
  /// Follows the target so that its removal clears the reference.
  class TargetWatch : public Observer {
    void subjectMoved(Subject*) override {}
    void willBeDeleted(Subject*) override {}
  };
  CtxRefComp(Network& network, Ctx* target);
  TargetWatch watch_;
};

/// A tagged Goto: one input, no output.
class GotoComp : public Component {
 public:
  const std::string& getTag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  const char* getClassName() const override { return "goto_comp"; }

 private:
  template <class>
  friend class CompFactory;
  explicit GotoComp(Network& network);
  std::string tag_;
};

/// A tagged From: no input, one output.
class FromComp : public Component {
 public:
  const std::string& getTag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  const char* getClassName() const override { return "from_comp"; }

 private:
  template <class>
  friend class CompFactory;
  explicit FromComp(Network& network);
  std::string tag_;
};

/// A buffer: one input and one output when made; ports may be added and removed.
class BufferComp : public Component {
 public:
  const char* getClassName() const override { return "buffer_comp"; }

 private:
  template <class>
  friend class CompFactory;
  explicit BufferComp(Network& network);
};

/// An annotation: no ports, nothing to compute.
class AnnotationComp : public Component {
 public:
  bool isAnnotation() const override { return true; }
  const char* getClassName() const override { return "annotation_comp"; }

 private:
  template <class>
  friend class CompFactory;
  explicit AnnotationComp(Network& network) : Component(network) {}
};

}  // namespace qor
