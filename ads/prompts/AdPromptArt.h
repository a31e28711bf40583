#pragma once
// Pictures of the ad prompts. The panel and the coin come from the game's own art and are handed in by
// the scene (AdPromptArt); the pieces only the prompts use (buttons, the progress bar, the offer
// button, the glow behind a reward) are painted here in code, once per process, in the game's glossy
// cartoon style. The same code always gives the same pixels.

#include "platform/render/Texture.h"

#include <memory>
#include <vector>

namespace sk {

/// The game's pictures the prompts are drawn with.
struct AdPromptArt {
    /// Prompt background with a title band along the top (the game's panel). None: a plain dark panel.
    std::shared_ptr<Texture> panel;
    /// The coin shown with rewards and the coin total (for a gem reward, pass the gem picture: the reward
    /// prompt shows this picture). None: no coin is drawn.
    std::shared_ptr<Texture> coinIcon;
};

/// The pictures painted for the prompts.
struct AdPromptPictures {
    using TexturePtr = std::shared_ptr<Texture>;

    TexturePtr greenButton; ///< glossy pill button, 512 x 176; the face spans rows 8..152
    TexturePtr barTrack;    ///< dark inset pill behind the progress fill, 512 x 64
    TexturePtr barFill;     ///< striped gold pill, 512 x 48, cropped from the right by the fill amount
    TexturePtr offerButton; ///< round button with a play sign, 256 x 256
    TexturePtr alertBadge;  ///< round orange badge with an exclamation mark, 192 x 192
    TexturePtr glow;        ///< soft gold sunburst, 256 x 256
    TexturePtr darkPill;    ///< translucent dark pill behind small texts, 256 x 80

    /// Paints every picture.
    static AdPromptPictures paint();
    /// One set kept for the life of the process, painted on first use unless useShared gave one first;
    /// treat it as read-only.
    static const AdPromptPictures& shared();
    /// Makes `pictures` (the same pixels, kept elsewhere: read from a file) the shared set when there is
    /// none yet; returns the shared set.
    static const AdPromptPictures& useShared(AdPromptPictures pictures);

    /// Every picture, in a fixed order; each has a unique name.
    std::vector<TexturePtr> all() const;
    /// The place of every picture, in the order of all() (so a set can be filled from a file).
    std::vector<TexturePtr*> slots();
};

} // namespace sk
