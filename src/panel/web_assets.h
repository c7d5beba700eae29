// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the panel's pages (HTML, script, style), built into the program so that it serves
// them without its source tree and without any outside resource.

#include <span>
#include <string_view>

namespace tallowby::panel {

struct WebAsset {
  std::string_view path;         // as requested: "/app.js"
  std::string_view contentType;  // with its charset for text
  std::string_view etag;         // quoted, from the file's hash: a changed file gets a new one
  std::string_view bytes;
};

// Every file, in the order the build listed them.
std::span<const WebAsset> WebAssets();

// The file of `path`; null when there is none.
const WebAsset* FindWebAsset(std::string_view path);

// The page every route of the single-page app answers with ("/index.html").
const WebAsset& WebIndexPage();

}  // namespace tallowby::panel
