// How the action signal of an If or SwitchCase output reaches the action inputs of its
// subsystems: by a line, through the boundaries of virtual subsystems, and through the
// diagram's Goto/From pairs, as the host's compiled sources look through them. Nonvirtual
// boundaries stop it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace qor {
class Component;
class Ctx;
class Port;
}  // namespace qor

namespace kr_qor {

class DSMParamCache;

/// True for the instance of a virtual subsystem of the diagram, whose boundary only routes;
/// false for any other component, and for a subsystem that the elimination made.
bool dsmIsVirtualSubsystem(const qor::Component* c);

/// The routes of action signals in one context. Indexes the context's Goto and From blocks
/// by tag the first time a From is met; the context's Gotos and Froms must not change after.
class DSMActionRoutes {
 public:
  /// `ctx` and `params` must outlive the routes.
  DSMActionRoutes(qor::Ctx* ctx, DSMParamCache& params);

  /// The output port of the If or SwitchCase block whose signal reaches the action input (the
  /// last input) of the subsystem `instance`; null when it comes from anything else, crosses
  /// a nonvirtual boundary, or meets a From that sees no Goto or more than one.
  const qor::Port* controlOutputOf(const qor::Component* instance);
  /// The action subsystems that output `i` of `control` reaches, in the order in which the
  /// routes meet them.
  std::vector<qor::Component*> branchesOn(const qor::Component* control, int i);

 private:
  /// The Goto that the From `from` sees; null for none or several.
  const qor::Component* gotoSeenBy(const qor::Component* from);
  std::string tagOf(const qor::Component* c);
  void indexTags();

  qor::Ctx* ctx_;
  DSMParamCache& params_;
  bool indexed_ = false;
  std::unordered_map<std::string, std::vector<const qor::Component*>> gotos_;
  std::unordered_map<std::string, std::vector<const qor::Component*>> froms_;
};

}  // namespace kr_qor
