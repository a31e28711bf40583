#pragma once
// Checked access to the scene settings that are not object references (shared textures, materials,
// clips, and the entries of template and source arrays). A missing value raises MissingReferenceError
// naming the field, so the handler ends with a clear log line instead of touching nothing.

#include "platform/core/Error.h"
#include "platform/scene/SceneObject.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sk::gameplay {

template <class T> T& need(const std::shared_ptr<T>& value, std::string_view field) {
    if (!value) {
        throw MissingReferenceError(std::string(field) + " is not set");
    }
    return *value;
}

template <class T> const T& entry(const std::vector<T>& values, int index, std::string_view field) {
    if (index < 0 || static_cast<size_t>(index) >= values.size()) {
        throw MissingReferenceError(std::string(field) + " has no entry " + std::to_string(index) +
                                    " (it has " + std::to_string(values.size()) + ")");
    }
    return values[static_cast<size_t>(index)];
}

/// The scene object named `name`, or MissingReferenceError.
SceneObject& findNamed(Runtime& rt, std::string_view name);

} // namespace sk::gameplay
