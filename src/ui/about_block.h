// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's about block: its name, author, addresses and date, and the version the build
// gives it. The hidden label 标签3 shows the block as INI text; the program itself takes the
// values from here.

#include <string>

#include "tallowby_version.h"

namespace tallowby::ui::about {

// UTF-8; the window shows them in GB18030.
inline constexpr char kName[] = "Tallowby魔卡";
inline constexpr char kAuthor[] = "Orvelle";
inline constexpr char kQq[] = "10001";
inline constexpr char kEmail[] = "orvelle@tallowby.invalid";
// The new version's file on the update host; the host itself is configured.
inline constexpr char kDownloadAddress[] = "/download/tallowby";
inline constexpr char kGameAddress[] = "http://tallowby.invalid/";
inline constexpr char kDate[] = "4.18";

// The block as the label holds it, in UTF-8.
inline std::string BlockText() {
  return std::string("[版本]\r\n软件名称=") + kName + "\r\n版本=" + kProgramVersion + "\r\n作者=" + kAuthor +
         "\r\nQQ=" + kQq + "\r\n电子邮件=" + kEmail + "\r\n下载网址=" + kDownloadAddress + "\r\n游戏网址=" +
         kGameAddress + "\r\n日期=" + kDate;
}

}  // namespace tallowby::ui::about
