// The built-in scenario commands: set-up, time, input, direct access and checks. A command whose
// subsystem is not part of the build is added with `missing`, which refuses it by name.
#include <cmath>

#include "platform/display/window.h"
#include "platform/engine/content.h"
#include "platform/settings_store.h"
#include "runner/scenario_internal.h"

namespace bh::scenario_detail {

namespace {

// Default for expect-field, expect-fill, expect-pitch and the position and scale checks when the
// line gives no TOL. Some slack is needed because engine values are floats and are compared as
// doubles: 0.1f and 0.1 already differ by about 1.5e-9. With this value 0.5009 passes for 0.5 and
// 0.502 fails.
constexpr double kDefaultTolerance = 0.001;
// Default for expect-euler, ten times wider than the one for lengths and plain numbers.
constexpr double kDefaultAngleTolerance = 0.01;
// Fixed for expect-timescale, which takes no TOL argument.
constexpr double kTimeScaleTolerance = 0.001;
constexpr size_t kMany = std::numeric_limits<size_t>::max();

std::string num(double v) { return formatNumber(v); }

std::string vec(const Vec3& v) { return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")"; }

std::string toleranceText(double tol) { return " within " + num(tol); }

// Reads the optional tolerance at argument i, or gives the fallback when the line is too short to
// have one. A negative value is refused at parse time because the checks compare an absolute
// difference with `<= tol`, which no difference could then satisfy.
double parseTolerance(const ScenarioArgs& a, size_t i, double fallback) {
    if (a.size() <= i) return fallback;
    const double t = scenarioNumber(a[i], "a tolerance");
    if (t < 0) throw ScenarioSyntaxError("expected a tolerance of at least 0, found " + a[i]);
    return t;
}


// Looks a type up while the file is being parsed, so a misspelt name refuses the file before
// anything runs. The kind is tested as well as the name, since a singleton or a record cannot sit
// on a scene object. Callers may keep the address of the result, which is the registry's own
// entry.
const TypeInfo& componentType(const std::string& name) {
    const TypeInfo* t = Registry::get().find(name);
    if (!t || t->kind != TypeInfo::ComponentType)
        throw ScenarioSyntaxError("expected a registered component type, found " + inQuotes(name));
    return *t;
}

// The object on the path; prints a failure (counted) when there is none.
SceneObject* objectOrFail(ScenarioRun& run, const ScenarioPath& path) {
    // The failure is already counted here, so a caller that gets null must return without another
    // check(); otherwise one line would count twice. The path is resolved when the line's turn
    // comes, because the scene may have changed since parsing.
    std::string why;
    SceneObject* o = run.resolve(path, why);
    if (!o) run.fail("expected an object at " + path.text + ", found none (" + why + ")");
    return o;
}

// The component T on the path's object; prints a failure (counted) when there is none.
template <class T>
T* componentOrFail(ScenarioRun& run, const ScenarioPath& path, const char* what) {
    // Null has two causes, no object or no such component, and each has been reported once by the
    // time this returns. The caller needs no message of its own. Finding the component counts
    // nothing, neither a pass nor a failure.
    SceneObject* o = objectOrFail(run, path);
    if (!o) return nullptr;
    T* c = o->getComponent<T>();
    if (!c) run.fail(std::string("expected ") + what + " on " + path.text + ", found none");
    return c;
}

// Same contract as objectOrFail, for fields: on false the failure is counted and `target` must not
// be used. On true `target` holds what readField or a field's reader needs.
bool targetOrFail(ScenarioRun& run, const FieldRef& ref, FieldTarget& target) {
    std::string why;
    if (findFieldTarget(run, ref, target, why)) return true;
    run.fail("expected " + ref.text + ", found " + why);
    return false;
}

// A value in a message: strings in quotes, everything else as `print` writes it.
std::string shown(const Json& v) { return v.is_string() ? v.dump() : formatValue(v); }

// Log lines of the window that satisfy `match`.
template <class F>
std::vector<const std::string*> logLines(ScenarioRun& run, F match) {
    // The pointers lead into the log's own lines, not to copies. Use them within the same action,
    // before a frame can write to the log.
    std::vector<const std::string*> out;
    const Log& log = run.engine().log();
    for (uint64_t i = std::max<uint64_t>(run.logMark(), log.firstKept()); i < log.written(); ++i)
        if (match(log.line(i))) out.push_back(&log.line(i));
    return out;
}

std::string lineCount(size_t n) { return n == 1 ? "1 line" : std::to_string(n) + " lines"; }

// Wraps the caller's map by reference, so every add() lands in the table that addBuiltinCommands
// was given. It must not outlive that map.
struct Table {
    std::map<std::string, ScenarioCommand>& t;

    // Adds a working command. A name already in the map is silently replaced, so the last add() of
    // a name wins; there is no duplicate check here as registerScenarioCommand has.
    void add(std::string name, std::string usage, ScenarioPhase phase, size_t minArgs, size_t maxArgs,
             ScenarioParser parse) {
        // `name` is copied into the command, not moved: an assignment evaluates its right side
        // first, so a move would leave t[name] to look up a moved-from string. The closing {}
        // keeps `missing` empty, as befits a command that has a parser.
        t[name] = ScenarioCommand{name, std::move(usage), phase, minArgs, maxArgs, std::move(parse), {}};
    }
    void missing(std::string name, std::string usage, ScenarioPhase phase, size_t minArgs, size_t maxArgs,
                 std::string subsystem) {
        t[name] = ScenarioCommand{name, std::move(usage), phase, minArgs, maxArgs, {}, std::move(subsystem)};
    }
};

// ---- set-up ----

void addSetUp(Table& t) {
    // Does its work while parsing: it writes the scene into the plan and leaves no action to run.
    // It therefore needs a.plan to be set.
    t.add("start", "start SCENE", ScenarioPhase::SetUp, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // The optional doubles as the "already seen" flag, and startLine exists so that this
        // message can point at the earlier line. Without the test a second start line would
        // quietly win.
        if (a.plan->startScene)
            throw ScenarioSyntaxError("expected one start line, found a second (the first is at line " +
                                      std::to_string(a.plan->startLine) + ")");
        a.plan->startScene = a[0];
        a.plan->startLine = a.line;
        // This gives an empty std::function. Calling one throws std::bad_function_call, so whoever
        // collects the steps has to test for it.
        return nullptr;  // the run itself starts the scene
    });
    t.add("seed", "seed N", ScenarioPhase::SetUp, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        if (a.plan->seed)
            throw ScenarioSyntaxError("expected one seed line, found a second (the first is at line " +
                                      std::to_string(a.plan->seedLine) + ")");
        // The range is checked on 64 bits before the cast, so the cast cannot wrap: 4294967295 is
        // accepted, while -1 and 4294967296 are refused as malformed.
        a.plan->seed = static_cast<uint32_t>(scenarioInteger(a[0], "a seed", 0, std::numeric_limits<uint32_t>::max()));
        a.plan->seedLine = a.line;
        return nullptr;
    });
    t.add("store-int", "store-int KEY N", ScenarioPhase::SetUp, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        // The range check comes before the narrowing cast, so a value such as 2147483648 is a
        // malformed line instead of a negative number in the store.
        const auto v = static_cast<int32_t>(scenarioInteger(a[1], "a 32-bit value", std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
        // Key and value are captured by copy because the action runs after the parser has returned
        // and its arguments may be gone. The other actions in this table copy what they need for
        // the same reason.
        return [key = a[0], v](ScenarioRun& run) { run.engine().store().setInt(key, v); };
    });
    t.add("store-string", "store-string KEY TEXT", ScenarioPhase::SetUp, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              return [key = a[0], v = a[1]](ScenarioRun& run) { run.engine().store().setString(key, v); };
          });
    t.add("store-delete", "store-delete KEY", ScenarioPhase::SetUp, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [key = a[0]](ScenarioRun& run) { run.engine().store().deleteKey(key); };
    });
    t.add("mode", "mode N", ScenarioPhase::SetUp, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // The mode is stored through the registry, not through a direct call, so this code builds
        // without the mode selection screen. If the type or its static field is not registered,
        // the line is refused at parse time with the reason.
        const TypeInfo* type = Registry::get().find("ModeSelection");
        const FieldInfo* f = type ? type->staticField("ModeSelect") : nullptr;
        if (!f)
            throw ScenarioSyntaxError("expected a command this build can run, found mode: it needs the mode selection "
                                      "screen (ModeSelection.ModeSelect), which is not part of this build yet");
        const int64_t v =
            scenarioInteger(a[0], "a play mode", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        // The number's original text is kept beside the parsed value so that a failure can quote
        // the line as it was written.
        return [f, v, text = a[0]](ScenarioRun& run) {
            RunReadContext ctx(run);
            try {
                // The object pointer is null because ModeSelect is a static field. The field's own
                // reader decides which modes it takes; its ContentError is turned into a failed
                // line below, and the run goes on.
                f->read(nullptr, Json(v), ctx);
            } catch (const ContentError& e) {
                run.fail("expected a play mode that ModeSelection.ModeSelect takes, found " + text + " (" + e.message() + ")");
            }
        };
    });
}

// ---- time ----

void addTime(Table& t) {
    t.add("run", "run SECONDS", ScenarioPhase::Time, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // Seconds become whole frames once, at parse time, so `run 1.5` means 90 frames whatever
        // happens in the game.
        const int64_t n = framesOf(a[0]);
        return [n](ScenarioRun& run) { run.advance(n); };
    });
    t.add("frames", "frames N", ScenarioPhase::Time, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // The lower bound refuses negative counts. Zero is accepted and lets no frame pass.
        const int64_t n = scenarioInteger(a[0], "a count of frames", 0);
        return [n](ScenarioRun& run) { run.advance(n); };
    });
    // Waits for a line written during the wait; lines written before it do not count (expect-log
    // checks those).
    t.add("run-until-log", "run-until-log TEXT SECONDS", ScenarioPhase::Time, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              // Only the frame count steers the wait; the seconds are kept as written, for the
              // message alone.
              const int64_t n = framesOf(a[1]);
              return [text = a[0], n, seconds = a[1]](ScenarioRun& run) {
                  const Log& log = run.engine().log();
                  const uint64_t first = log.written();
                  uint64_t next = first;
                  int64_t done = 0;
                  bool found = false;
                  // The order of the conditions matters: frame() comes last, so no extra frame is
                  // played once the line is found or the count is used up. With 0 frames the loop
                  // does not start and the check fails. frame() returns false when the game has
                  // quit, which ends the wait early.
                  while (done < n && !found && run.frame()) {
                      ++done;
                      // `next` carries over between frames, so each new line is compared once. It
                      // is moved up to firstKept() first, in case one frame wrote so much that the
                      // log dropped lines not yet looked at.
                      for (next = std::max(next, log.firstKept()); next < log.written() && !found; ++next)
                          found = log.line(next) == text;
                  }
                  const auto& lines = log.lines();
                  run.check(found, [&] {
                      std::string m = "expected the log line " + inQuotes(text) + " within " + seconds + " s (" +
                                      std::to_string(n) + " frames), found none";
                      // The message is built only when nothing was found, so a count short of n
                      // can only mean that frame() returned false.
                      if (done < n) m += " before the game quit";
                      // lines.back() is evaluated only if the wait wrote something; on an empty
                      // log it would be undefined behaviour.
                      m += log.written() > first ? " (last line written: " + inQuotes(lines.back()) + ")"
                                                : " (no line was written)";
                      return m;
                  });
              };
          });
}

// ---- input ----

void addInput(Table& t) {
    // The three key commands share one parser. The name is captured by copy and decides, at parse
    // time, which action the line gets.
    for (const char* name : {"key-down", "key-up", "tap"}) {
        const std::string n = name;
        t.add(n, n + " CODE", ScenarioPhase::Step, 1, 1, [n](const ScenarioArgs& a) -> ScenarioAction {
            const KeyCode k = scenarioKey(a[0]);
            // A tap releases itself: ScenarioRun::tap schedules the release for a later frame, so
            // it needs no matching key-up line. setKey holds the key until another line changes
            // it.
            if (n == "tap") return [k](ScenarioRun& run) { run.tap(k); };
            const bool down = n == "key-down";
            return [k, down](ScenarioRun& run) { run.setKey(k, down); };
        });
    }
    t.add("axis", "axis NAME VALUE", ScenarioPhase::Step, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        const auto v = static_cast<float>(scenarioNumber(a[1], "an axis value"));
        return [name = a[0], v](ScenarioRun& run) { run.engine().input().setAxis(name, v); };
    });
    // A missing object or button is the scenario's mistake, not a player's tap beside a button:
    // it is reported and counted as failed.
    t.add("click", "click PATH", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // The initialiser in the capture runs at parse time, so a malformed path refuses the file,
        // while the object itself is looked up when the line runs. The other PATH commands here
        // split the work the same way.
        return [path = parseScenarioPath(a[0])](ScenarioRun& run) {
            // The click goes through guarded(), the engine's wrapper for calls into game code,
            // with the button as the component concerned. A click that finds its button adds
            // nothing to the passed count.
            if (Button* b = componentOrFail<Button>(run, path, "a button"))
                run.engine().guarded("click", b, [b] { b->click(); });
        };
    });
    // Like a player's drag: only an active, enabled and interactable slider moves.
    t.add("slider", "slider PATH VALUE", ScenarioPhase::Step, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        const auto v = static_cast<float>(scenarioNumber(a[1], "a slider value"));
        return [path = parseScenarioPath(a[0]), v](ScenarioRun& run) {
            // A missing slider is a counted failure, but whether an existing one moves is left to
            // drag(). To test that the drag had an effect, follow this line with a check.
            Slider* s = componentOrFail<Slider>(run, path, "a slider");
            if (s) run.engine().guarded("drag", s, [s, v] { s->drag(v); });
        };
    });
    t.add("app-pause", "app-pause", ScenarioPhase::Step, 0, 0, [](const ScenarioArgs&) -> ScenarioAction {
        return [](ScenarioRun& run) { run.engine().setApplicationPaused(true); };
    });
    t.add("app-resume", "app-resume", ScenarioPhase::Step, 0, 0, [](const ScenarioArgs&) -> ScenarioAction {
        return [](ScenarioRun& run) { run.engine().setApplicationPaused(false); };
    });
}

// ---- direct access ----

void addDirect(Table& t) {
    // Everything that can be known from the registry is settled while parsing: the type, the
    // operation and the argument's kind. Only finding the instance and making the call are left
    // for the run.
    t.add("call", "call TYPE.OPERATION [ARG]", ScenarioPhase::Step, 1, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        const std::string& qualified = a[0];
        const size_t dot = qualified.find('.');
        // Refuses text with no dot, nothing before it or nothing after it: `Door`, `.open` and
        // `Door.`. The split is at the first dot, so further dots would belong to the operation's
        // name.
        if (dot == std::string::npos || dot == 0 || dot + 1 == qualified.size())
            throw ScenarioSyntaxError("expected TYPE.OPERATION, found " + inQuotes(qualified));
        const std::string typeName = qualified.substr(0, dot), opName = qualified.substr(dot + 1);
        const TypeInfo* type = Registry::get().find(typeName);
        if (!type) throw ScenarioSyntaxError("expected a registered type before the dot, found " + inQuotes(typeName));
        // Records have no instance that could be found in a scene or in the registry, so only
        // their static operations are tried. For the other kinds an instance operation wins over a
        // static one of the same name.
        const OpInfo* op = type->kind != TypeInfo::RecordType ? type->op(opName) : nullptr;
        if (!op) op = type->staticOp(opName);
        if (!op) {
            // The list of names is for the message only. It leaves out a record's instance
            // operations, to match what the lookup above would accept.
            std::string names;
            if (type->kind != TypeInfo::RecordType)
                for (auto& o : type->ops) names += (names.empty() ? "" : ", ") + o.name;
            for (auto& o : type->staticOps) names += (names.empty() ? "" : ", ") + o.name;
            throw ScenarioSyntaxError("expected an operation of " + typeName + " (" + (names.empty() ? "none" : names) +
                                      "), found " + inQuotes(opName));
        }
        OpArg arg;
        // minArgs and maxArgs allow one or two words for any operation, so the exact count is
        // enforced here, once the operation is known. An argument too many is refused just like
        // one that is lacking.
        switch (op->arg) {
        case OpArg::None:
            if (a.size() > 1) throw ScenarioSyntaxError("expected no argument for " + qualified + ", found " + inQuotes(a[1]));
            break;
        case OpArg::Int:
            if (a.size() < 2) throw ScenarioSyntaxError("expected an integer argument for " + qualified + ", found none");
            arg = OpArg::integer(scenarioInteger(a[1], "the argument of " + qualified, std::numeric_limits<int>::min(),
                                                 std::numeric_limits<int>::max()));
            break;
        case OpArg::Text:
            if (a.size() < 2) throw ScenarioSyntaxError("expected a text argument for " + qualified + ", found none");
            arg = OpArg::text(a[1]);
            break;
        }
        // `type` and `op` are pointers into the registry, so its entries must stay where they are
        // between parsing and the end of the run.
        return [type, op, arg, qualified](ScenarioRun& run) {
            void* self = nullptr;
            Component* c = nullptr;
            // Picks the object to call on. A static operation keeps self null, a singleton
            // supplies its own instance, and a component is searched for in the loaded scenes now,
            // since it may not have existed when the file was parsed.
            if (!op->isStatic) {
                if (type->kind == TypeInfo::SingletonType) {
                    self = type->instance();
                } else {
                    c = run.engine().findComponent(*type, true);
                    if (!c) {
                        run.fail("expected a " + type->name + " in the loaded scenes to call " + qualified + ", found none");
                        return;
                    }
                    // op->call takes a bare void*, so the pointer must be the one the operation
                    // was registered with. That is why it is asked of op->owner and not of the
                    // type named on the line.
                    self = op->owner->instanceOf(c);
                }
            }
            // The engine logs the error as it does for its own calls; the line fails as well.
            std::string error;
            // With a component at hand the engine is given the component as well, so the short
            // name is enough; otherwise the label carries the type. It is a named string because
            // c_str() must stay valid throughout the guarded call.
            const std::string what = c ? op->name : qualified;
            run.engine().guarded(what.c_str(), c, [&] {
                try {
                    op->call(self, arg);
                } catch (const std::exception& e) {
                    // The text is noted and the exception thrown on, so that guarded() still sees
                    // it and logs it. Swallowing it here would lose the log line that later
                    // expect-log checks may look for.
                    error = e.what();
                    throw;
                }
            });
            if (!error.empty()) run.fail("expected " + qualified + " to run, found it raised an error: " + error);
        };
    });
    t.add("set-field", "set-field TYPE.FIELD VALUE", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              FieldRef ref = parseFieldRef(a[0]);
              // Must come after the reference is parsed: how the text is read depends on the field
              // that `ref` names.
              FieldValue value = parseFieldValue(ref, a[1]);
              return [ref, value, text = a[1]](ScenarioRun& run) {
                  FieldTarget target;
                  if (!targetOrFail(run, ref, target)) return;
                  // The enabled flag belongs to the component and is not read through ref.field,
                  // so it goes through setEnabled() and returns before the field's reader is used.
                  if (ref.enabledFlag) {
                      target.component->setEnabled(value.json.get<bool>());
                      return;
                  }
                  RunReadContext ctx(run);
                  try {
                      // Uses the field's own reader, so a value it rejects arrives as a
                      // ContentError and becomes a failed line. The run continues with the next
                      // line.
                      ref.field->read(target.self, value.json, ctx);
                  } catch (const ContentError& e) {
                      run.fail("expected a value that " + ref.text + " takes, found " + inQuotes(text) + " (" + e.message() + ")");
                  }
              };
          });
    t.add("move", "move PATH X Y Z [RX RY RZ]", ScenarioPhase::Step, 4, 7, [](const ScenarioArgs& a) -> ScenarioAction {
        // The table can only bound the count to 4 through 7, which would let 5 and 6 through.
        // Angles come all three or not at all.
        if (a.size() != 4 && a.size() != 7)
            throw ScenarioSyntaxError("expected move PATH X Y Z [RX RY RZ] with 4 or 7 arguments, found " +
                                      std::to_string(a.size()));
        auto f = [&](size_t i, const char* what) { return static_cast<float>(scenarioNumber(a[i], what)); };
        const Vec3 p(f(1, "an x coordinate"), f(2, "a y coordinate"), f(3, "a z coordinate"));
        // Stays empty for the short form, and the object's rotation is then left as it is. `move
        // /Box 1 2 3` and `move /Box 1 2 3 0 0 0` therefore differ: the second also resets the
        // angles.
        std::optional<Vec3> e;
        if (a.size() == 7) e = Vec3(f(4, "an angle about x"), f(5, "an angle about y"), f(6, "an angle about z"));
        return [path = parseScenarioPath(a[0]), p, e](ScenarioRun& run) {
            if (SceneObject* o = objectOrFail(run, path)) {
                o->transform().setPosition(p);
                if (e) o->transform().setEuler(*e);
            }
        };
    });
    t.add("activate", "activate PATH BOOL", ScenarioPhase::Step, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        const bool on = scenarioBool(a[1], "whether the object is active");
        return [path = parseScenarioPath(a[0]), on](ScenarioRun& run) {
            // Sets the object's own switch. expect-active reads activeInTree() instead, so the two
            // need not agree for an object below an inactive parent.
            if (SceneObject* o = objectOrFail(run, path)) o->setActive(on);
        };
    });
    t.add("echo", "echo TEXT", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [text = a[0]](ScenarioRun& run) { run.print(text); };
    });
    t.add("print", "print TYPE.FIELD", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [ref = parseFieldRef(a[0])](ScenarioRun& run) {
            FieldTarget target;
            // Prints the reference as it was written, then `=` and the value. A target that cannot
            // be found is a counted failure, while a successful print counts nothing.
            if (targetOrFail(run, ref, target)) run.print(ref.text + "=" + formatValue(readField(ref, target)));
        };
    });
    t.add("print-store", "print-store KEY", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [key = a[0]](ScenarioRun& run) {
            auto v = run.engine().store().describe(key);
            // An absent key is a normal answer here and prints as such; use expect-no-key or
            // expect-int to have it checked.
            run.print(v ? key + "=" + *v : key + " absent");
        };
    });
}

// ---- checks ----

void addStoreChecks(Table& t) {
    t.add("expect-scene", "expect-scene NAME", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [name = a[0]](ScenarioRun& run) {
            const std::string& active = run.engine().activeSceneName();
            // The message functions capture by reference, which is sound because check() calls
            // them before it returns, and only when the check failed. Building the text costs
            // nothing on a pass.
            run.check(active == name, [&] { return "expected the scene " + inQuotes(name) + ", found " + inQuotes(active); });
        };
    });
    t.add("expect-int", "expect-int KEY N", ScenarioPhase::Step, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        const auto want = static_cast<int32_t>(scenarioInteger(
            a[1], "a 32-bit value", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        return [key = a[0], want](ScenarioRun& run) {
            const SettingsStore& st = run.engine().store();
            const std::string expected = "expected the store to hold " + std::to_string(want) + " under " + inQuotes(key);
            // Has to come before the two reads below: an absent key would also return both
            // fallbacks and be misreported as a text value.
            if (!st.hasKey(key)) return run.fail(expected + ", found no value");
            // Two fallbacks tell an integer from a text value.
            const int32_t lo = st.getInt(key, std::numeric_limits<int32_t>::min());
            // An integer comes back the same from both reads; a text value returns each read's
            // fallback, -2147483648 and then 2147483647. One read would not do, since the fallback
            // might be the stored number. A stored -2147483648 still gives equal results and is
            // recognised as an integer.
            const int32_t hi = st.getInt(key, std::numeric_limits<int32_t>::max());
            if (lo != hi) return run.fail(expected + ", found the text " + inQuotes(st.describe(key).value_or("")));
            run.check(lo == want, [&] { return expected + ", found " + std::to_string(lo); });
        };
    });
    t.add("expect-string", "expect-string KEY TEXT", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              return [key = a[0], want = a[1]](ScenarioRun& run) {
                  const SettingsStore& st = run.engine().store();
                  const std::string expected = "expected the store to hold " + inQuotes(want) + " under " + inQuotes(key);
                  if (!st.hasKey(key)) return run.fail(expected + ", found no value");
                  const std::string a1 = st.getString(key, std::string(1, '\x01'));
                  // The same trick as in expect-int, turned round: an integer value returns the
                  // two different fallbacks, while a stored text comes back twice unchanged, even
                  // if it happens to equal one of them.
                  const std::string a2 = st.getString(key, std::string(1, '\x02'));
                  if (a1 != a2) return run.fail(expected + ", found the integer " + st.describe(key).value_or(""));
                  run.check(a1 == want, [&] { return expected + ", found " + inQuotes(a1); });
              };
          });
    t.add("expect-no-key", "expect-no-key KEY", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [key = a[0]](ScenarioRun& run) {
            const SettingsStore& st = run.engine().store();
            // Presence alone decides, whatever the kind of value. describe() is reached only on
            // failure, when the key does exist.
            run.check(!st.hasKey(key), [&] {
                return "expected no value under " + inQuotes(key) + " in the store, found " +
                       inQuotes(st.describe(key).value_or(""));
            });
        };
    });
}

// Compares a field in one of two ways: a value written as an object path is compared by identity,
// any other by valuesMatch() with the tolerance.
void addFieldCheck(Table& t) {
    t.add("expect-field", "expect-field TYPE.FIELD VALUE [TOL]", ScenarioPhase::Step, 2, 3,
          [](const ScenarioArgs& a) -> ScenarioAction {
              FieldRef ref = parseFieldRef(a[0]);
              FieldValue value = parseFieldValue(ref, a[1]);
              const double tol = parseTolerance(a, 2, kDefaultTolerance);
              return [ref, value, tol](ScenarioRun& run) {
                  FieldTarget target;
                  if (!targetOrFail(run, ref, target)) return;
                  const Json actual = readField(ref, target);
                  // Set when the expected value names an object. The path is resolved now, against
                  // the scene as it stands, and this branch always returns, so the tolerance plays
                  // no part in it.
                  if (value.ref) {
                      // A reference must name the very object the path names.
                      std::string why;
                      SceneObject* want = run.resolve(*value.ref, why);
                      // A path that names nothing fails outright. Without this, an unset reference
                      // would equal the null result and the check would pass for the wrong reason.
                      if (!want)
                          return run.fail("expected " + ref.text + " to refer to " + value.ref->text + ", found that " +
                                          value.ref->text + " names no object (" + why + ")");
                      // Index -1 asks for a single reference, not a list element. A field without
                      // a `target` function may still hold a reference path as a string, which is
                      // looked up in the scene. Anything else gives null and cannot match, as
                      // `want` is not null here.
                      SceneObject* have = ref.field->target ? ref.field->target(target.self, -1)
                                          : actual.is_string()
                                              ? objectAtReferencePath(run.engine(), actual.get<std::string>())
                                              : nullptr;
                      return run.check(have == want, [&] {
                          return "expected " + ref.text + " to refer to " + value.ref->text + " (" + want->path() +
                                 "), found " + formatValue(actual);
                      });
                  }
                  run.check(valuesMatch(value.json, actual, tol), [&] {
                      // The tolerance is mentioned only for kinds made of fractional numbers; for
                      // text, integers or flags it would mislead the reader of the message.
                      const bool numeric = ref.kind() == ValueKind::Float || ref.kind() == ValueKind::Vec ||
                                           ref.kind() == ValueKind::Color;
                      return "expected " + ref.text + " to be " + shown(value.json) + (numeric ? toleranceText(tol) : "") +
                             ", found " + shown(actual);
                  });
              };
          });
}

void addObjectChecks(Table& t) {
    t.add("expect-active", "expect-active PATH BOOL", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              const bool want = scenarioBool(a[1], "whether the object is active");
              return [path = parseScenarioPath(a[0]), want](ScenarioRun& run) {
                  std::string why;
                  SceneObject* o = run.resolve(path, why);
                  // A missing object counts as inactive, so `expect-active PATH false` passes when
                  // nothing is there. That is why resolve() is called directly and not
                  // objectOrFail(), which would record a failure. Use expect-exists to tell the
                  // two cases apart.
                  const bool active = o && o->activeInTree();
                  run.check(active == want, [&] {
                      return "expected " + path.text + " to be " + (want ? "active" : "inactive") + ", found " +
                             (o ? (active ? "it active" : "it inactive") : "no such object (" + why + ")");
                  });
              };
          });
    t.add("expect-exists", "expect-exists PATH BOOL", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              const bool want = scenarioBool(a[1], "whether the object exists");
              return [path = parseScenarioPath(a[0]), want](ScenarioRun& run) {
                  std::string why;
                  SceneObject* o = run.resolve(path, why);
                  // Absence is a valid outcome here, so resolve() is again called directly. In the
                  // message o->path() is reached only when no object was wanted, and the check can
                  // then only have failed because `o` is set.
                  run.check((o != nullptr) == want, [&] {
                      return want ? "expected an object at " + path.text + ", found none (" + why + ")"
                                  : "expected no object at " + path.text + ", found " + o->path();
                  });
              };
          });
    // Also as expect-enabled PATH:TYPE BOOL.
    t.add("expect-enabled", "expect-enabled PATH TYPE BOOL", ScenarioPhase::Step, 2, 3,
          [](const ScenarioArgs& a) -> ScenarioAction {
              // In the three-word form the type is a word of its own, and any colon in the path is
              // left to parseScenarioPath().
              std::string pathText = a[0], typeText = a.size() == 3 ? a[1] : "";
              if (a.size() == 2) {
                  // Searches from the right because a path may itself contain a colon.
                  // `/Yard:Door.panel/Lid:Slider` splits into the path `/Yard:Door.panel/Lid` and
                  // the type `Slider`.
                  const size_t colon = a[0].rfind(':');
                  if (colon == std::string::npos || colon == 0 || colon + 1 == a[0].size())
                      throw ScenarioSyntaxError("expected expect-enabled PATH TYPE BOOL or PATH:TYPE BOOL, found " +
                                                inQuotes(a[0]));
                  pathText = a[0].substr(0, colon);
                  typeText = a[0].substr(colon + 1);
              }
              const TypeInfo* type = &componentType(typeText);
              // The flag is the last word in both forms: index 1 of two words, index 2 of three.
              const bool want = scenarioBool(a[a.size() - 1], "whether the component is enabled");
              return [path = parseScenarioPath(pathText), type, want](ScenarioRun& run) {
                  SceneObject* o = objectOrFail(run, path);
                  if (!o) return;
                  Component* c = o->getComponent(*type);
                  if (!c) return run.fail("expected a " + type->name + " on " + path.text + ", found none");
                  run.check(c->enabled() == want, [&] {
                      // No need to read the state again: the message is built only after a
                      // mismatch, so what was found is the opposite of what was wanted.
                      return "expected the " + type->name + " on " + path.text + " to be " +
                             (want ? "enabled" : "disabled") + ", found it " + (want ? "disabled" : "enabled");
                  });
              };
          });
    t.add("expect-text", "expect-text PATH TEXT", ScenarioPhase::Step, 2, 2, [](const ScenarioArgs& a) -> ScenarioAction {
        return [path = parseScenarioPath(a[0]), want = a[1]](ScenarioRun& run) {
            SceneObject* o = objectOrFail(run, path);
            if (!o) return;
            // The text element on the object, or the first one below it.
            Text* text = o->findComponentBelow<Text>(true);
            if (!text) return run.fail("expected a text element on or below " + path.text + ", found none");
            // Compares the whole text exactly, including case and blanks. When the element was
            // found below the object, the message adds its path, so that the reader knows which
            // one was read.
            run.check(text->text == want, [&] {
                const std::string at = &text->object() == o ? "" : " (at " + text->object().path() + ")";
                return "expected the text of " + path.text + at + " to be " + inQuotes(want) + ", found " + inQuotes(text->text);
            });
        };
    });
    t.add("expect-interactable", "expect-interactable PATH BOOL", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              const bool want = scenarioBool(a[1], "whether the control is interactable");
              return [path = parseScenarioPath(a[0]), want](ScenarioRun& run) {
                  SceneObject* o = objectOrFail(run, path);
                  if (!o) return;
                  // Reads the control's own flag only. If an object carries both a button and a
                  // slider, the button answers and the slider is not looked at.
                  bool have = false;
                  if (Button* b = o->getComponent<Button>()) have = b->interactable;
                  else if (Slider* s = o->getComponent<Slider>()) have = s->interactable;
                  else return run.fail("expected a button or slider on " + path.text + ", found none");
                  run.check(have == want, [&] {
                      return "expected the control on " + path.text + " to be " + (want ? "interactable" : "not interactable") +
                             ", found it " + (have ? "interactable" : "not interactable");
                  });
              };
          });
    t.add("expect-fill", "expect-fill PATH X [TOL]", ScenarioPhase::Step, 2, 3, [](const ScenarioArgs& a) -> ScenarioAction {
        const double want = scenarioNumber(a[1], "a fill amount");
        const double tol = parseTolerance(a, 2, kDefaultTolerance);
        return [path = parseScenarioPath(a[0]), want, tol](ScenarioRun& run) {
            // The path's failure is already counted when this is null, so there is no else branch.
            if (Image* img = componentOrFail<Image>(run, path, "an image"))
                run.check(std::fabs(img->fillAmount - want) <= tol, [&] {
                    return "expected the fill amount of " + path.text + " to be " + num(want) + toleranceText(tol) +
                           ", found " + num(img->fillAmount);
                });
        };
    });
    t.add("expect-pitch", "expect-pitch PATH X [TOL]", ScenarioPhase::Step, 2, 3,
          [](const ScenarioArgs& a) -> ScenarioAction {
              const double want = scenarioNumber(a[1], "a pitch");
              const double tol = parseTolerance(a, 2, kDefaultTolerance);
              return [path = parseScenarioPath(a[0]), want, tol](ScenarioRun& run) {
                  if (AudioSource* src = componentOrFail<AudioSource>(run, path, "an audio source"))
                      run.check(std::fabs(src->pitch - want) <= tol, [&] {
                          return "expected the pitch of " + path.text + " to be " + num(want) + toleranceText(tol) +
                                 ", found " + num(src->pitch);
                      });
              };
          });
    t.add("expect-timescale", "expect-timescale X", ScenarioPhase::Step, 1, 1,
          [](const ScenarioArgs& a) -> ScenarioAction {
              const double want = scenarioNumber(a[0], "a time scale");
              return [want](ScenarioRun& run) {
                  const double have = run.engine().timeScale();
                  // Reads the engine's current value when the line runs; no frame passes in
                  // between.
                  run.check(std::fabs(have - want) <= kTimeScaleTolerance,
                            [&] { return "expected the time scale " + num(want) + ", found " + num(have); });
              };
          });

    // Transform checks: three numbers and a tolerance.
    struct VectorCheck {
        // The command's name, also used to build its usage text.
        const char* name;
        // The words that stand for the quantity in failure messages.
        const char* what;
        // Used when the line has no TOL.
        double tolerance;
        // Selects angleDistance() over plain subtraction when components are compared.
        bool angles;
        // A plain function pointer is enough because the readers in the table capture nothing.
        Vec3 (*read)(const SceneObject&);
    };
    // Must be static: the parsers and actions below keep references to these entries and run long
    // after addObjectChecks() has returned. A local array would leave them dangling.
    static const VectorCheck kVectorChecks[] = {
        {"expect-position", "world position", kDefaultTolerance, false,
         [](const SceneObject& o) { return o.transform().position(); }},
        {"expect-local-position", "local position", kDefaultTolerance, false,
         [](const SceneObject& o) { return o.transform().localPosition(); }},
        {"expect-euler", "local Euler angles", kDefaultAngleTolerance, true,
         [](const SceneObject& o) { return o.transform().localEuler(); }},
        {"expect-scale", "local scale", kDefaultTolerance, false,
         [](const SceneObject& o) { return o.transform().localScale(); }},
    };
    for (const VectorCheck& vc : kVectorChecks) {
        t.add(vc.name, std::string(vc.name) + " PATH X Y Z [TOL]", ScenarioPhase::Step, 4, 5,
              [&vc](const ScenarioArgs& a) -> ScenarioAction {
                  // The numbers are narrowed to float so that they are rounded just like the
                  // values the scene holds.
                  const Vec3 want(static_cast<float>(scenarioNumber(a[1], "an x value")),
                                  static_cast<float>(scenarioNumber(a[2], "a y value")),
                                  static_cast<float>(scenarioNumber(a[3], "a z value")));
                  const double tol = parseTolerance(a, 4, vc.tolerance);
                  return [&vc, path = parseScenarioPath(a[0]), want, tol](ScenarioRun& run) {
                      SceneObject* o = objectOrFail(run, path);
                      if (!o) return;
                      const Vec3 have = vc.read(*o);
                      bool ok = true;
                      for (int i = 0; i < 3; ++i) {
                          // Each component must be within the tolerance by itself; the length of
                          // the difference is not used. At 0.001, being off by 0.0009 on all three
                          // axes passes, although the distance is about 0.0016. Angles need their
                          // own measure, since plain subtraction would put 359.999 and 0 almost
                          // 360 apart.
                          const double d = vc.angles ? angleDistance(have[i], want[i]) : std::fabs(have[i] - want[i]);
                          ok = ok && d <= tol;
                      }
                      run.check(ok, [&] {
                          return "expected the " + std::string(vc.what) + " of " + path.text + " to be " + vec(want) +
                                 toleranceText(tol) + ", found " + vec(have);
                      });
                  };
              });
    }
}

// All but `mark` work on the window that logLines() scans, from the last mark to the newest line
// kept.
void addLogChecks(Table& t) {
    t.add("expect-log", "expect-log TEXT", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [text = a[0]](ScenarioRun& run) {
            // The whole line must equal the text; a longer line that contains it does not count.
            const auto equal = logLines(run, [&](const std::string& l) { return l == text; });
            run.check(!equal.empty(), [&] {
                const auto all = logLines(run, [](const std::string&) { return true; });
                // A second look, made only after a failure. The earliest line that contains the
                // text is quoted, which usually shows at once that the scenario left out a prefix
                // or an ending.
                const auto near = logLines(run, [&](const std::string& l) { return l.find(text) != std::string::npos; });
                std::string m = "expected the log line " + inQuotes(text) + " " + run.windowText() + ", found none among " +
                                lineCount(all.size());
                if (!near.empty()) m += " (one contains it: " + inQuotes(*near.front()) + ")";
                return m;
            });
        };
    });
    t.add("expect-log-contains", "expect-log-contains TEXT", ScenarioPhase::Step, 1, 1,
          [](const ScenarioArgs& a) -> ScenarioAction {
              return [text = a[0]](ScenarioRun& run) {
                  // Accepts the text anywhere in a line, with case and blanks significant.
                  const auto hits = logLines(run, [&](const std::string& l) { return l.find(text) != std::string::npos; });
                  run.check(!hits.empty(), [&] {
                      const auto all = logLines(run, [](const std::string&) { return true; });
                      return "expected a log line containing " + inQuotes(text) + " " + run.windowText() +
                             ", found none among " + lineCount(all.size());
                  });
              };
          });
    t.add("expect-no-log", "expect-no-log TEXT", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        return [text = a[0]](ScenarioRun& run) {
            // Exact equality again, so a line that merely contains the text does not make this
            // fail.
            const auto equal = logLines(run, [&](const std::string& l) { return l == text; });
            run.check(equal.empty(), [&] {
                return "expected no log line " + inQuotes(text) + " " + run.windowText() + ", found " + lineCount(equal.size());
            });
        };
    });
    t.add("expect-log-count", "expect-log-count TEXT N", ScenarioPhase::Step, 2, 2,
          [](const ScenarioArgs& a) -> ScenarioAction {
              // Zero is allowed and then asks the same as expect-no-log. The lower bound also
              // makes the cast to size_t in the message harmless.
              const int64_t want = scenarioInteger(a[1], "a count of lines", 0);
              return [text = a[0], want](ScenarioRun& run) {
                  const auto equal = logLines(run, [&](const std::string& l) { return l == text; });
                  run.check(static_cast<int64_t>(equal.size()) == want, [&] {
                      return "expected " + lineCount(static_cast<size_t>(want)) + " " + inQuotes(text) + " " +
                             run.windowText() + ", found " + std::to_string(equal.size());
                  });
              };
          });
    t.add("mark", "mark", ScenarioPhase::Step, 0, 0, [](const ScenarioArgs&) -> ScenarioAction {
        // Moves the start of the window for the log checks above. run-until-log is unaffected, as
        // it counts from the moment its own wait begins.
        return [](ScenarioRun& run) { run.mark(); };
    });
}

// ---- screenshots ----

// A headless run says once that its screenshots write nothing.
struct HeadlessScreenshotNote {
    // Kept in ScenarioRun::state, so the note appears once in each run; a static variable would
    // silence it for later runs in the same process.
    bool said = false;
};

void addScreenshot(Table& t) {
    // The drawn frame as PNG in a windowed run; the file's folder must exist. Headless: nothing is
    // written, the line says so (once) and counts as passed.
    t.add("screenshot", "screenshot FILE", ScenarioPhase::Step, 1, 1, [](const ScenarioArgs& a) -> ScenarioAction {
        // Refused while parsing, so the mistake shows up in headless runs too, where no file would
        // be written.
        if (a[0].empty()) throw ScenarioSyntaxError("expected a file name, found \"\"");
        return [file = a[0]](ScenarioRun& run) {
            Window* window = run.window();
            if (!window) {
                auto& note = run.state<HeadlessScreenshotNote>();
                if (!note.said) {
                    note.said = true;
                    run.print("screenshot: headless run, nothing written");
                }
                // Counted as passed so that the same file reaches the same totals with and without
                // a window, given that the windowed screenshots succeed.
                run.pass();
                return;
            }
            std::string error;
            // saveScreenshot() supplies the reason in `error`, which the message uses when the
            // result is false.
            const bool ok = window->saveScreenshot(file, error);
            run.check(ok, [&] { return "expected the screenshot " + inQuotes(file) + " to be written, found " + error; });
        };
    });
}

}  // namespace

// Turns seconds into frames at 60 a second, to the nearest frame: 0.25 gives 15, 0.01 (0.6 of a
// frame) gives 1 and 0.008 (0.48) gives 0. A short wait can thus let no frame pass at all.
int64_t framesOf(const std::string& text) {
    const double s = scenarioNumber(text, "a time in seconds");
    if (s < 0) throw ScenarioSyntaxError("expected a time in seconds of at least 0, found " + text);
    // Keeps the product within 64 bits: 1e12 seconds are 6e13 frames. For a value beyond the range
    // of long long, the result of llround() would be unspecified.
    if (s > 1e12) throw ScenarioSyntaxError("expected a time in seconds up to 1e12, found " + text);
    // Rounds instead of truncating, since a product that lands just below a whole number would
    // otherwise lose a frame.
    return std::llround(s * 60.0);
}

// Fills one map in two ways: the groups of this source file go through the Table wrapper, the
// others receive the map itself. Entries written by assignment replace earlier ones of the same
// name, so names must differ between groups or the later call wins.
void addBuiltinCommands(std::map<std::string, ScenarioCommand>& table) {
    Table t{table};
    addSetUp(t);
    addTime(t);
    addInput(t);
    addDirect(t);
    addStoreChecks(t);
    addFieldCheck(t);
    addObjectChecks(t);
    addLogChecks(t);
    addScreenshot(t);
    addEventCommands(table);
    addAdCommands(table);
    addPointerCommands(table);
    addDriveCommand(table);
    addLayoutCommand(table);
    addDeviceCommands(table);
}

}  // namespace bh::scenario_detail
