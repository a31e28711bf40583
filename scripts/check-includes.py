#!/usr/bin/env python3
"""Fails when a source file includes across a layer that the layout forbids.

Dependencies point one way: app -> replay -> scenes -> (gameplay, shell, ads) -> platform. The build already
stops a library from including a library it does not link; this check states the layers themselves, so
that a new link cannot quietly turn a rule around. Run from anywhere: scripts/check-includes.py.
"""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

GAME = ("gameplay/", "shell/", "ads/", "scenes/", "replay/", "app/")
NOT_PRODUCT = ("tests/", "bench/", "tools/")

# (rule, folders whose files it binds, include prefixes they must not use, includes it still allows)
RULES = [
    ("platform never includes game code", ("platform/",), GAME, ()),
    (
        "gameplay never includes ads or shell, except the headers that declare the operations the run "
        "calls by design (the ad engine, the exit-prompt flags, the stored preferences, the activity "
        "bridge, the store page)",
        ("gameplay/",),
        ("ads/", "shell/"),
        (
            "ads/engine/AdEngine.h",
            "shell/corvalith_engine.h",
            "shell/PrefsKeys.h",
            "shell/NativeActivityBridge.h",
            "shell/StorePage.h",
        ),
    ),
    (
        "ads/engine never includes the prompts, the adapters or the ad scene set-up",
        ("ads/engine/",),
        ("ads/prompts/", "ads/adapters/", "ads/scene/"),
        (),
    ),
    (
        "gameplay, shell and ads never include scenes, replay or app",
        ("gameplay/", "shell/", "ads/"),
        ("scenes/", "replay/", "app/"),
        (),
    ),
    ("shell never includes gameplay", ("shell/",), ("gameplay/",), ()),
    ("ads never includes gameplay", ("ads/",), ("gameplay/",), ()),
    ("scenes never include replay or app", ("scenes/",), ("replay/", "app/"), ()),
    ("replay never includes app", ("replay/",), ("app/",), ()),
    ("the product never includes tests, benchmarks or tools", ("platform/", "service/") + GAME, NOT_PRODUCT, ()),
    ("platform and the game never include the game service (the game reaches it over HTTP)",
     ("platform/",) + GAME, ("service/",), ()),
    (
        "the game service never includes game code or front-ends (only the replay library)",
        ("service/",),
        ("gameplay/", "shell/", "ads/", "scenes/", "app/"),
        (),
    ),
]
ADAPTERS = tuple(f"ads/adapters/{d.name}/" for d in sorted((ROOT / "ads/adapters").iterdir()) if d.is_dir())
RULES += [
    (
        "an ad adapter never includes the prompts or another adapter",
        (adapter,),
        ("ads/prompts/",) + tuple(other for other in ADAPTERS if other != adapter),
        (),
    )
    for adapter in ADAPTERS
]

# Includes that break a rule, each with the reason it is allowed. One that is no longer found is reported
# so that it can be removed.
KNOWN_EXCEPTIONS = {
    # The ad engine sets the rewarded-video offer's class-wide flag is_reward_btn every frame: the design's
    # hand-over from the engine to the offer (its reset sits with the offer).
    ("ads/engine/AdEngine.cpp", "ads/prompts/AdCoVideoAdCalling.h"),
}


def sources():
    listed = subprocess.run(
        ["git", "ls-files", "-co", "--exclude-standard", "*.h", "*.cpp"],
        cwd=ROOT,
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split()
    return [p for p in listed if not p.startswith("build/")]


def main():
    faults = []
    seen_exceptions = set()
    for path in sources():
        try:
            lines = (ROOT / path).read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            continue  # deleted but not yet staged
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            for rule, folders, forbidden, allowed in RULES:
                if not path.startswith(folders) or not target.startswith(forbidden) or target in allowed:
                    continue
                if (path, target) in KNOWN_EXCEPTIONS:
                    seen_exceptions.add((path, target))
                    continue
                faults.append(f"{path}:{number}: includes {target}: {rule}")
    for path, target in sorted(KNOWN_EXCEPTIONS - seen_exceptions):
        print(f"check-includes: the known exception {path} -> {target} is gone; remove it from "
              f"scripts/check-includes.py")
    if faults:
        print("\n".join(faults))
        print(f"check-includes: {len(faults)} include(s) across a forbidden layer "
              f"(rules in scripts/check-includes.py, layout in CONVENTIONS.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
