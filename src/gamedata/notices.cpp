// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/notices.h"

#include "text/encoding.h"

namespace tallowby::gamedata {

using text::Gb;

// The switch has no default, so a compiler can warn when a new cause lacks a title here. A value
// outside the enum ends in the empty string below.
std::string Notices::Title(NoticeCause cause) {
  switch (cause) {
    case NoticeCause::kLoginExpired:
      return Gb("登录已失效");
    case NoticeCause::kExchangeBoxFull:
      return Gb("换卡箱满了");
    case NoticeCause::kCollectRefused:
      return Gb("不能取卡");
    case NoticeCause::kStealRefused:
      return Gb("偷炉被拒绝");
    case NoticeCause::kRetryGaveUp:
      return Gb("炼卡已停止");
    case NoticeCause::kGoalReached:
      return Gb("套装已集齐");
    case NoticeCause::kGoalStopped:
      return Gb("套装目标已停止");
  }
  return {};
}

std::string Notices::Text(NoticeCause cause) {
  switch (cause) {
    case NoticeCause::kLoginExpired:
      return Gb("帐号信息或炼炉读取失败，登录可能已失效，自动炼卡已停下。请重新登录。");
    case NoticeCause::kExchangeBoxFull:
      return Gb("换卡箱满了，不能再炼卡、偷炉或买卡。请整理换卡箱。");
    case NoticeCause::kCollectRefused:
      return Gb("卡片箱满了，炼制成功的卡片取不出来。请整理卡片箱。");
    case NoticeCause::kStealRefused:
      return Gb("偷炉被拒绝（同时只能偷一个炉子，或不在早8点到晚22点之间）。");
    case NoticeCause::kRetryGaveUp:
      return Gb("买到的卡片没有出现在卡片箱里，炼卡已停止。请检查卡片箱。");
    case NoticeCause::kGoalReached:
      return Gb("目标套装的卡片已经全部集齐。");
    case NoticeCause::kGoalStopped:
      return Gb("目标套装无法继续收集。");
  }
  return {};
}

std::string Notices::Key(NoticeCause cause) {
  switch (cause) {
    case NoticeCause::kLoginExpired:
      return "loginExpired";
    case NoticeCause::kExchangeBoxFull:
      return "exchangeBoxFull";
    case NoticeCause::kCollectRefused:
      return "collectRefused";
    case NoticeCause::kStealRefused:
      return "stealRefused";
    case NoticeCause::kRetryGaveUp:
      return "retryGaveUp";
    case NoticeCause::kGoalReached:
      return "goalReached";
    case NoticeCause::kGoalStopped:
      return "goalStopped";
  }
  return {};
}

// Indexes `details_` by the enum value, so the causes must stay numbered from 0 and
// kNoticeCauseCount must cover the last of them.
std::string Notices::Describe(NoticeCause cause) const {
  const std::string& detail = details_[static_cast<std::size_t>(cause)];
  return detail.empty() ? Text(cause) : Text(cause) + detail;
}

bool Notices::Raise(NoticeCause cause) { return Raise(cause, {}); }

bool Notices::Raise(NoticeCause cause, std::string detail) {
  bool& active = active_[static_cast<std::size_t>(cause)];
  // A cause already raised keeps its first detail: a second raise with another reason is dropped
  // until Clear has run.
  if (active) return false;
  active = true;
  // Stored before the emit, so that a listener of `raised` that calls Describe already gets the
  // detail of this raise.
  details_[static_cast<std::size_t>(cause)] = std::move(detail);
  raised.Emit(cause);
  return true;
}

bool Notices::Clear(NoticeCause cause) {
  bool& active = active_[static_cast<std::size_t>(cause)];
  if (!active) return false;
  active = false;
  // The flag and the detail are reset before `cleared` goes out: a listener sees the cause
  // inactive, Describe gives it the plain text, and it may raise the cause again at once.
  details_[static_cast<std::size_t>(cause)].clear();
  cleared.Emit(cause);
  return true;
}

}  // namespace tallowby::gamedata
