#include "gamedata/activity_log.h"

#include <string>

#include "runtime/clock.h"
#include "text/log_text.h"
#include "ui/controls.h"

namespace tallowby::gamedata {

void ActivityLog::Append(std::string_view message) {
  constexpr std::string_view kLineEnd = "\r\n";
  const bool ended = message.ends_with(kLineEnd);
  if (ended) message.remove_suffix(kLineEnd.size());
  std::string line = runtime::TimeStamp() + text::EscapeControlBytes(text::Excerpt(message, kMaxMessageBytes));
  if (ended) line += kLineEnd;
  box_.Append(line);
}

}  // namespace tallowby::gamedata
