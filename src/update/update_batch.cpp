// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_batch.h"

#include "text/encoding.h"
#include "text/text.h"

namespace tallowby::update {
namespace {

// A name as one cmd argument: quoted, with '%' doubled. (A Windows file name cannot hold '"'.)
std::string Quoted(std::string_view name) { return "\"" + text::ReplaceAll(name, "%", "%%") + "\""; }

}  // namespace

std::string WindowsTemporaryName() { return text::Gb("Tallowby魔卡.exe.tmp"); }

std::string UpdateBatchText(std::string_view exeName) {
  const std::string exe = Quoted(exeName);
  return "@echo off\r\nTaskkill /f /im " + exe + "\r\nDel " + exe + "\r\nren " + Quoted(WindowsTemporaryName()) + " " +
         exe + "\r\nstart \"\" " + exe + "\r\nDel %0\r\nExit";
}

}  // namespace tallowby::update
