// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts cross between the core (GB18030 bytes, Windows line breaks) and Qt (Unicode) only here.

#include <QString>
#include <string>
#include <string_view>

namespace tallowby::ui::qt {

// GB18030 bytes to a QString, as they are.
QString FromGb(std::string_view gb);
// A QString to GB18030 bytes, as it is.
std::string ToGb(const QString& text);

// Multi-line texts: the core writes "\r\n" line breaks, Qt widgets break on "\n" alone. A "\r"
// without its "\n" breaks no line in the core's controls either, so it is dropped on the way in.
QString FromGbLines(std::string_view gb);
std::string ToGbLines(const QString& text);

// Program names (UTF-8 in the source) shown as menu entries or button captions: "&" would
// otherwise turn into a keyboard mnemonic.
QString MnemonicSafe(const QString& text);

}  // namespace tallowby::ui::qt
