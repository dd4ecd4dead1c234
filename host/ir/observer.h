// The observer protocol of the graph IR: contexts, components and ports are subjects, and an
// observer follows one subject until it is detached or the subject goes away.
#pragma once

#include <list>

namespace qor {

class Observer;

/// Something that observers can follow: a context, a component or a port.
///
/// A subject tells its observers `subjectMoved` when the IR replaces it by another element
/// (the observers then follow the new one) and `willBeDeleted` just before it is destroyed.
/// When told either, an observer is no longer attached to the old subject; it may destroy
/// itself, or other observers, from inside the call, and read the IR, but not change it.
class Subject {
 public:
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  /// Starts `observer` following this subject. An observer follows one subject at a time: one
  /// attached elsewhere is detached there first. Attaching to a subject that is being deleted
  /// is refused (krsv::IException "qor:SubjectIsBeingDeleted"); a null observer is ignored.
  void attachObserver(Observer* observer);

  /// Stops `observer` following this subject; an observer that does not follow it is left alone.
  void detachObserver(Observer* observer);

 protected:
  Subject() = default;
  /// Observers still attached are detached without being told.
  virtual ~Subject();

  /// Moves every observer to `to` and tells each `subjectMoved(to)`, one after the other.
  void notifyMoved(Subject* to);
  /// Detaches every observer and tells each `willBeDeleted(this)`, one after the other;
  /// the subject refuses new observers from then on.
  void notifyDeleted();

 private:
  friend class Observer;

  std::list<Observer*> observers_;
  bool beingDeleted_ = false;
};

/// Follows at most one subject. Destroying an observer detaches it. Reach the subject through
/// `getSubject`: it is null once the subject has gone.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer();

  /// The subject followed, or null.
  Subject* getSubject() const { return subject_; }

  /// The followed subject was replaced by `newSubject`, which this observer now follows.
  virtual void subjectMoved(Subject* newSubject) = 0;
  /// `subject` is about to be destroyed; this observer no longer follows it.
  virtual void willBeDeleted(Subject* subject) = 0;

 private:
  friend class Subject;

  Subject* subject_ = nullptr;
  std::list<Observer*>::iterator position_;
};

}  // namespace qor
