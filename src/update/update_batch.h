// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows swap script: a batch that ends the old program, puts the downloaded file in its
// place under the executable's own name and starts it, then deletes itself. It is meant to run
// with the executable's directory as its working directory, where the temporary file lies.
//
// Every name is quoted, so a name with blanks stays one argument, and a '%' in a name is doubled,
// so cmd does not expand it. "start" takes a first quoted argument as the window title: an empty
// title goes first. The Taskkill line ends every process of that image name, other running copies
// included; this is how the Windows build swaps a running executable. Other platforms do the same
// steps without any script (update/install.h).
//
// Texts are GB18030 (GBK) bytes: `exeName` is the executable's file name without its directory.

#include <string>
#include <string_view>

namespace tallowby::update {

// The fixed name of the downloaded file in the executable's directory on Windows.
std::string WindowsTemporaryName();

// The script's file name.
inline constexpr char kUpdateBatchName[] = "5update.bat";

std::string UpdateBatchText(std::string_view exeName);

}  // namespace tallowby::update
