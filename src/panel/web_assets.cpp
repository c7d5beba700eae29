// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/web_assets.h"

#include <cstdlib>

namespace tallowby::panel {

const WebAsset* FindWebAsset(std::string_view path) {
  for (const WebAsset& asset : WebAssets()) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

const WebAsset& WebIndexPage() {
  const WebAsset* index = FindWebAsset("/index.html");
  // The build lists it; a build without it is broken, not a state to serve around.
  if (index == nullptr) std::abort();
  return *index;
}

}  // namespace tallowby::panel
