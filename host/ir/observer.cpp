// The observer protocol of the graph IR.
#include "ir/observer.h"

#include "ir/refusal.h"

namespace qor {

Subject::~Subject() {
  for (Observer* observer : observers_)
    observer->subject_ = nullptr;
}

void Subject::attachObserver(Observer* observer) {
  if (!observer || observer->subject_ == this) return;
  if (beingDeleted_) detail::refuse("SubjectIsBeingDeleted", "an observer cannot follow a subject that goes");
  if (observer->subject_) observer->subject_->detachObserver(observer);
  observer->position_ = observers_.insert(observers_.end(), observer);
  observer->subject_ = this;
}

void Subject::detachObserver(Observer* observer) {
  if (!observer || observer->subject_ != this) return;
  observers_.erase(observer->position_);
  observer->subject_ = nullptr;
}

void Subject::notifyMoved(Subject* to) {
  if (!to || to == this) return;
  // One observer at a time: a call may destroy observers that have not been moved yet, and
  // those leave this list through their destructors.
  while (!observers_.empty()) {
    Observer* observer = observers_.front();
    detachObserver(observer);
    to->attachObserver(observer);
    observer->subjectMoved(to);
  }
}

void Subject::notifyDeleted() {
  beingDeleted_ = true;
  while (!observers_.empty()) {
    Observer* observer = observers_.front();
    detachObserver(observer);
    observer->willBeDeleted(this);
  }
}

Observer::~Observer() {
  if (subject_) subject_->detachObserver(this);
}

}  // namespace qor
