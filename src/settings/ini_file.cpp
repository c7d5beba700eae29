// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <optional>

#include "runtime/process.h"

namespace tallowby::settings {
namespace {

constexpr std::string_view kNewLine = "\r\n";

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x81; }

// Windows profiles drop spaces and tabs around section names, keys and values.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare without regard to ASCII case; a double-byte character compares exactly, so its
// trail byte (which may lie in the ASCII letter range) is never folded.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// Position of the last ']' that is a character of its own, not the trail byte of a GBK character.
std::optional<std::size_t> LastClosingBracket(std::string_view text) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(text[i]) && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == ']') {
      found = i;
    }
  }
  return found;
}

std::string StripQuotes(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

using Line = detail::IniLine;
using LineKind = detail::IniLine::Kind;

void Classify(std::string_view content, Line& line) {
  const std::string trimmed = TrimBlanks(content);
  if (trimmed.empty()) return;
  if (trimmed.front() == ';') {
    line.kind = LineKind::kComment;
    return;
  }
  if (trimmed.front() == '[') {
    if (const auto close = LastClosingBracket(trimmed)) {
      line.kind = LineKind::kSection;
      line.name = TrimBlanks(std::string_view(trimmed).substr(1, *close - 1));
      return;
    }
  }
  line.kind = LineKind::kKey;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) {
    line.name = trimmed;
    return;
  }
  line.hasEquals = true;
  line.name = TrimBlanks(std::string_view(trimmed).substr(0, equals));
  line.value = StripQuotes(TrimBlanks(std::string_view(trimmed).substr(equals + 1)));
}

// A line ends at LF, at CR LF, or at a CR alone (as old Mac editors save), so the same file
// saved with any of the three reads the same.
std::vector<Line> ParseLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    Line line;
    line.begin = begin;
    const std::size_t brk = bytes.find_first_of("\r\n", begin);
    if (brk == std::string_view::npos) {
      line.contentEnd = line.end = bytes.size();
    } else {
      line.contentEnd = brk;
      line.end = brk + 1;
      if (bytes[brk] == '\r' && line.end < bytes.size() && bytes[line.end] == '\n') ++line.end;
    }
    Classify(bytes.substr(begin, line.contentEnd - begin), line);
    lines.push_back(std::move(line));
    begin = lines.back().end;
  }
  return lines;
}

bool EndsInLineBreak(std::string_view bytes) {
  return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

// The lines of the first section named `section`: [header, next header or end).
struct SectionRange {
  std::size_t header = 0;
  std::size_t end = 0;
};

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view section) {
  const std::string wanted = TrimBlanks(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection || !SameName(lines[i].name, wanted)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != LineKind::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionRange range, std::string_view key) {
  const std::string wanted = TrimBlanks(key);
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines[i].kind == LineKind::kKey && SameName(lines[i].name, wanted)) return i;
  }
  return std::nullopt;
}

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A section name that would not read back from its own header line, e.g. one ending in the lead
// byte of a broken double-byte character that swallows the ']'.
bool WritableSection(std::string_view section) {
  if (HoldsLineBreakOrNul(section)) return false;
  const std::string name = TrimBlanks(section);
  Line header;
  Classify("[" + name + "]", header);
  return header.kind == LineKind::kSection && header.name == name;
}

bool WritableKey(std::string_view key) {
  const std::string trimmed = TrimBlanks(key);
  return !trimmed.empty() && !HoldsLineBreakOrNul(trimmed) && trimmed.find('=') == std::string::npos &&
         trimmed.front() != '[' && trimmed.front() != ';';
}

std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  return line;
}

// ---- atomic file replacement ----

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A temporary file is "." + the file's name + ".tmp-" + the writer's process id + "-" + a count.
constexpr std::string_view kTemporaryMark = ".tmp-";

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TemporaryPrefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + std::string(kTemporaryMark);
}

// The process id in the name of one of `prefix`'s temporary files; nothing for any other name.
std::optional<long> TemporaryOwner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view tail = name.substr(prefix.size());
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos || !AllDigits(tail.substr(0, dash)) || !AllDigits(tail.substr(dash + 1))) {
    return std::nullopt;
  }
  return std::stol(std::string(tail.substr(0, dash)));
}

// A fresh file beside `path`; O_EXCL keeps two writers (or a stale leftover) from sharing one.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = path.parent_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        TemporaryPrefix(path) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    temporary = dir / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// ---- IniDocument ----

IniDocument::IniDocument(std::string bytes) : bytes_(std::move(bytes)), lines_(ParseLines(bytes_)) {}

std::string IniDocument::Value(std::string_view section, std::string_view key) const {
  const auto range = FindSection(lines_, section);
  if (!range) return {};
  const auto at = FindKey(lines_, *range, key);
  return at ? lines_[*at].value : std::string();
}

std::vector<IniEntry> IniDocument::Section(std::string_view section) const {
  std::vector<IniEntry> entries;
  const auto range = FindSection(lines_, section);
  if (!range) return entries;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (lines_[i].kind == LineKind::kKey && lines_[i].hasEquals) entries.push_back({lines_[i].name, lines_[i].value});
  }
  return entries;
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(lines_, section).has_value(); }

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
  if (!WritableSection(section) || !WritableKey(key) || HoldsLineBreakOrNul(value)) return false;
  const std::vector<Line>& lines = lines_;
  const auto range = FindSection(lines, section);
  if (!range) {
    if (!bytes_.empty() && !EndsInLineBreak(bytes_)) bytes_ += kNewLine;
    bytes_ += "[" + TrimBlanks(section) + "]";
    bytes_ += kNewLine;
    bytes_ += KeyLine(TrimBlanks(key), value);
    bytes_ += kNewLine;
  } else if (const auto at = FindKey(lines, *range, key)) {
    const Line& line = lines[*at];
    bytes_.replace(line.begin, line.contentEnd - line.begin, KeyLine(line.name, value));
  } else {
    std::size_t last = range->end - 1;
    while (last > range->header && lines[last].kind == LineKind::kBlank) --last;
    const Line& anchor = lines[last];
    // A last line with no line break at all gets one first, so the new key never runs on into it.
    std::string inserted = anchor.end > anchor.contentEnd ? std::string() : std::string(kNewLine);
    inserted += KeyLine(TrimBlanks(key), value);
    inserted += kNewLine;
    bytes_.insert(anchor.end, inserted);
  }
  lines_ = ParseLines(bytes_);
  return true;
}

IniDocument ParseIni(std::string_view text) { return IniDocument(std::string(text)); }

// ---- IniFile ----

namespace {

// What tells one version of a file from another without reading it. Every write of ours renames
// a new file into place, so it changes the inode; an editor that writes in place changes the
// modification time or the size.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;

  bool operator==(const FileVersion&) const = default;
};

FileVersion VersionOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
          info.st_mtim.tv_nsec};
}

enum class FileState { kMissing, kReadable, kTooLarge, kUnreadable };

// File times tick coarsely (a few milliseconds here, two seconds on FAT), so a file changed in
// place within the tick it was read in may keep its time and size. A version is trusted only once
// its time lies this far before the moment it was read; until then every access reads it again.
constexpr std::int64_t kRacyNanoseconds = 2'000'000'000;

std::int64_t NowNanoseconds() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool SettledBefore(const FileVersion& version, std::int64_t readAt) {
  const std::int64_t modified = version.modifiedSeconds * 1'000'000'000 + version.modifiedNanoseconds;
  return modified < readAt - kRacyNanoseconds;
}

// Reads at most `limit` + 1 bytes of an open file: enough to see that it grew past the limit.
bool ReadUpTo(int fd, std::uintmax_t limit, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return true;
  }
}

// WriteFileAtomically, also telling the version of the file it put in place (taken from the new
// file itself, so a writer that replaces it right after cannot be mistaken for it).
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, FileVersion* written) {
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  std::filesystem::path temporary;
  const int fd = CreateTemporary(path, temporary);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && existed) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  struct stat info {};
  if (ok && written) ok = ::fstat(fd, &info) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(path.parent_path());
  if (written) *written = VersionOf(info);
  return true;
}

}  // namespace

struct IniFile::Cache {
  std::mutex mutex;
  FileState state = FileState::kMissing;
  // The version the document was read from; none while nothing is cached.
  std::optional<FileVersion> version;
  // The version is old enough to stand for its content (see kRacyNanoseconds).
  bool settled = false;
  // The last version refused for its size, so that it is told only once.
  std::optional<FileVersion> refusedVersion;
  IniDocument document;
  TooLargeHandler onTooLarge;
};

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)), cache_(std::make_shared<Cache>()) {}

bool IniFile::Exists() const {
  std::error_code error;
  return std::filesystem::is_regular_file(path_, error);
}

void IniFile::OnTooLarge(TooLargeHandler handler) const {
  const std::lock_guard lock(cache_->mutex);
  cache_->onTooLarge = std::move(handler);
}

void IniFile::Refresh(Cache& cache) const {
  const std::int64_t readAt = NowNanoseconds();
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    cache.state = errno == ENOENT || errno == ENOTDIR ? FileState::kMissing : FileState::kUnreadable;
    cache.version.reset();
    cache.document = IniDocument();
    return;
  }
  if (cache.settled && cache.version == VersionOf(info)) return;
  cache.version.reset();
  cache.settled = false;
  cache.document = IniDocument();
  if (!S_ISREG(info.st_mode)) {
    cache.state = FileState::kUnreadable;
    return;
  }
  const auto refuse = [&](std::uintmax_t size, const FileVersion& version) {
    // Told once per version: a refused file that is still being written is not told again.
    const bool told = cache.refusedVersion == version;
    cache.state = FileState::kTooLarge;
    cache.version = version;
    cache.settled = SettledBefore(version, readAt);
    cache.refusedVersion = version;
    if (!told && cache.onTooLarge) cache.onTooLarge(path_, size);
  };
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxBytes) {
    refuse(static_cast<std::uintmax_t>(info.st_size), VersionOf(info));
    return;
  }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    cache.state = errno == ENOENT ? FileState::kMissing : FileState::kUnreadable;
    return;
  }
  std::string bytes;
  struct stat opened {};
  const bool read = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ReadUpTo(fd, kMaxBytes, bytes);
  ::close(fd);
  if (!read) {
    cache.state = FileState::kUnreadable;
    return;
  }
  // The file may have been replaced or grown between the stat and the read.
  if (bytes.size() > kMaxBytes) {
    refuse(bytes.size(), VersionOf(opened));
    return;
  }
  cache.state = FileState::kReadable;
  cache.version = VersionOf(opened);
  cache.settled = SettledBefore(*cache.version, readAt);
  cache.document = IniDocument(std::move(bytes));
}

std::string IniFile::ReadValue(std::string_view section, std::string_view key) const {
  const std::lock_guard lock(cache_->mutex);
  Refresh(*cache_);
  return cache_->document.Value(section, key);
}

std::vector<IniEntry> IniFile::ReadSection(std::string_view section) const {
  const std::lock_guard lock(cache_->mutex);
  Refresh(*cache_);
  return cache_->document.Section(section);
}

bool IniFile::WriteValue(std::string_view section, std::string_view key, std::string_view value) const {
  return WriteValues(section, {IniEntry{std::string(key), std::string(value)}});
}

bool IniFile::WriteValues(std::string_view section, const std::vector<IniEntry>& entries) const {
  const std::lock_guard lock(cache_->mutex);
  Refresh(*cache_);
  if (cache_->state == FileState::kTooLarge || cache_->state == FileState::kUnreadable) return false;
  IniDocument document = cache_->document;
  for (const IniEntry& entry : entries) {
    if (!document.SetValue(section, entry.key, entry.value)) return false;
  }
  FileVersion written;
  if (!ReplaceFile(path_, document.Bytes(), &written)) return false;
  cache_->state = FileState::kReadable;
  cache_->version = written;
  cache_->settled = false;
  cache_->document = std::move(document);
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return ReplaceFile(path, bytes, nullptr);
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = TemporaryPrefix(path);
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(dir, error); !error && it != std::filesystem::directory_iterator();
       it.increment(error)) {
    const std::optional<long> owner = TemporaryOwner(it->path().filename().string(), prefix);
    if (!owner || *owner == ::getpid() || runtime::ProcessAlive(*owner)) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace tallowby::settings
