/*
 * Registers the text with the runtime's RenderSystem on awake, if there is one.
 */
#include "platform/render/TextMesh.h"

#include "platform/render/RenderSystem.h"
#include "platform/scene/Runtime.h"

namespace sk {

void TextMesh::awake() {
    if (auto* rs = runtime().findSystem<RenderSystem>()) {
        rs->add(*this);
    }
}

} // namespace sk
