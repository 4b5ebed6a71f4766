// What every task mechanism shares: the list of what its scene must give it (references, children,
// parts of tagged objects), checked by `--check-content` and again before it acts, and the calls
// that end a level.
//
// A mechanism lists its needs once, in `checkSetup`. The content check reports each unmet need with
// the file and the object path; in play, a mechanism whose needs are not met (a reference removed by
// a scenario or a bug) logs one line the first time it would act and then does nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace bh {

/// The unmet needs of one mechanism, as lines ("DropPlace is not set").
class SetupProblems {
public:
    /// A reference field the scene must set.
    template <class T>
    void require(const Ref<T>& ref, const char* field) {
        if (!ref) add(std::string(field) + " is not set");
    }
    /// `o` (named `what` in the message) must have at least `n` children.
    void children(const SceneObject* o, size_t n, const std::string& what);
    /// `o` must carry a component of type T (named `part` in the message).
    template <class T>
    void part(const SceneObject* o, const std::string& what, const char* part) {
        if (o && !o->getComponent<T>()) add(what + " has no " + part);
    }
    void add(std::string problem) { list_.push_back(std::move(problem)); }
    bool empty() const { return list_.empty(); }
    const std::vector<std::string>& list() const { return list_; }

private:
    std::vector<std::string> list_;
};

/// Base of the task mechanisms.
class TaskMechanism : public Component {
public:
    /// Adds what this mechanism's scene lacks to `p`.
    virtual void checkSetup(SetupProblems& /*p*/) const {}

protected:
    /// Whether the set-up is complete; if not, logs the first problem once and returns false.
    bool ready();
    /// Logs `problem` once per mechanism (a missing part met at run time) and returns false.
    bool refuse(const std::string& problem);

private:
    bool reported_ = false;
};

/// Whether the volume's object carries `tag`.
inline bool tagged(const Volume& v, const char* tag) { return v.object().tag() == tag; }

/// The rigid body that moves the volume's object (its own, or the nearest one above), or nullptr.
RigidBody* bodyOf(const Volume& v);

/// Completes / fails the current level through its controller (logged when there is none).
void completeLevel();
void failLevel();

/// The content check of every task mechanism and tagged part in the scenes and prefabs.
std::vector<std::string> checkTaskSetups(Content& content);

}  // namespace bh
