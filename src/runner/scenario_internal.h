// Pieces shared by the runner's own files: the built-in commands, registered fields as scenario
// lines name them, and how values are read, written, compared and printed.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "runner/scenario.h"

namespace bh::scenario_detail {

/// Adds the built-in commands (and the placeholders of missing subsystems) to a fresh table.
void addBuiltinCommands(std::map<std::string, ScenarioCommand>& table);
/// The analytics checks: expect-event, expect-no-event, expect-event-count.
void addEventCommands(std::map<std::string, ScenarioCommand>& table);
/// The ad network commands: ads, ad-finish, ad-close, expect-ad.
void addAdCommands(std::map<std::string, ScenarioCommand>& table);
/// The first touch: pointer (pointer_command.cpp).
void addPointerCommands(std::map<std::string, ScenarioCommand>& table);
/// Frames in a time in seconds (60 a second); throws ScenarioSyntaxError for a bad time.
int64_t framesOf(const std::string& text);
/// Driving the current vehicle to an object: drive-to (drive_command.cpp).
void addDriveCommand(std::map<std::string, ScenarioCommand>& table);
/// Keyboard keys through the binding table in force: press-key, release-key (device_command.cpp).
void addDeviceCommands(std::map<std::string, ScenarioCommand>& table);
/// The interface layout check: expect-layout (layout_command.cpp).
void addLayoutCommand(std::map<std::string, ScenarioCommand>& table);

/// The object at a path as reference fields write it ("/Root/Child/..."), or nullptr.
SceneObject* objectAtReferencePath(Engine& engine, const std::string& path);

/// Runs the mark handlers of every registered command family.
void runMarkHandlers(ScenarioRun& run);

/// Thrown out of a frame: the content failed to load (the run ends with status 2).
struct ContentFailure {
    std::string message;
};
/// Thrown out of a frame: the engine failed in a way it does not handle itself (the run stops).
struct EngineFailure {
    std::string message;
};

/// `TYPE.FIELD` of a scenario line: an instance field or property of a component or singleton,
/// the `enabled` flag every component has, or a static field.
struct FieldRef {
    std::string text;                  // as written
    const TypeInfo* type = nullptr;
    const FieldInfo* field = nullptr;  // nullptr for `enabled`
    bool enabledFlag = false;
    /// The object whose first TYPE component is meant (PATH:TYPE.FIELD), or null for the first
    /// TYPE in the loaded scenes.
    std::shared_ptr<const ScenarioPath> on;

    bool isStatic() const { return field && field->isStatic; }
    ValueKind kind() const { return field ? field->kind : ValueKind::Bool; }
    std::string typeName() const { return field ? field->typeName : "bool"; }
};

/// Parses `TYPE.FIELD` or `PATH:TYPE.FIELD`; throws ScenarioSyntaxError naming the type's fields
/// when there is none.
FieldRef parseFieldRef(const std::string& text);

/// What a field access works on at run time.
struct FieldTarget {
    void* self = nullptr;            // instance pointer for the field's accessors
    Component* component = nullptr;  // the component, for component types
};

/// Finds the instance a field belongs to; false with `why` when there is none.
bool findFieldTarget(ScenarioRun& run, const FieldRef& ref, FieldTarget& out, std::string& why);

/// The current value of a field, as the registry writes it.
Json readField(const FieldRef& ref, const FieldTarget& target);

/// A value given on a scenario line, converted by the field's kind at parse time.
struct FieldValue {
    Json json;                        // what the field's reader gets
    std::optional<ScenarioPath> ref;  // reference fields: the object it must refer to
};

/// Converts `text` for the field; throws ScenarioSyntaxError when it does not fit the field's kind.
FieldValue parseFieldValue(const FieldRef& ref, const std::string& text);

/// Resolves reference paths the way scenario lines write them, prefabs and assets through the engine.
struct RunReadContext : ReadContext {
    explicit RunReadContext(ScenarioRun& r) : run(r) {}
    SceneObject* resolveObject(const std::string& path) override;
    SceneObject* resolvePrefab(const std::string& name) override;
    std::shared_ptr<Asset> loadAsset(const std::string& kind, const std::string& path) override;
    ScenarioRun& run;
};

/// Text in double quotes, with \" and \\ as a scenario line writes them.
std::string inQuotes(const std::string& s);

/// A number as `print` writes it: integers without decimals, floats in at most 9 significant digits.
std::string formatNumber(double v);
/// A value as `print` writes it: scalars plainly, strings raw at the top level, lists as [a, b].
std::string formatValue(const Json& v, bool topLevel = true);
/// Equal values, numbers within `tolerance` (lists and records element by element).
bool valuesMatch(const Json& expected, const Json& actual, double tolerance);

/// Angle distance in degrees, modulo 360.
double angleDistance(double a, double b);

}  // namespace bh::scenario_detail
