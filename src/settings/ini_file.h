// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// INI profile files as the Windows profile functions read and write them, over GBK byte strings.
//
// Reading: a section is found by its name and a key by its name without regard to ASCII letter
// case, both compared after removing blanks around them. Only the first section of a name is
// consulted, and within it the first key of a name. A missing file, section or key reads as the
// empty text. Blanks around a value are removed, and so is one pair of matching quotes ('…' or
// "…") enclosing it. A line ends in LF, CR LF or a CR alone, so a file saved with any of the three
// gives the same answers; a line starting with ';' is a comment; lines before the first section
// header belong to no section. A line without '=' in a section is no key of its list.
//
// Writing changes one line and keeps every other byte of the file: a key that exists gets its
// first line rewritten in place (same line end as before), a new key goes after the last
// non-blank line of its section, and a new section goes at the end of the file. New lines end in
// CR LF (the file's other line ends stay as they are). Names are written without their
// surrounding blanks, as Windows does.
//
// Values are code-page bytes and are never converted. Lookups walk the text character by
// character, so the trail byte of a double-byte character is never taken for ']' or a letter.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallowby::settings {

struct IniEntry {
  std::string key;
  std::string value;

  bool operator==(const IniEntry&) const = default;
};

namespace detail {
// One line of an INI text, as the lookups need it.
struct IniLine {
  enum class Kind { kBlank, kComment, kSection, kKey };
  Kind kind = Kind::kBlank;
  std::size_t begin = 0;
  std::size_t contentEnd = 0;  // before the line end (LF, CR LF, CR, or nothing on a last line)
  std::size_t end = 0;         // after the line end
  bool hasEquals = false;      // a key line that holds '='
  std::string name;            // section or key name, blanks removed
  std::string value;
};
}  // namespace detail

// An INI text held in memory, split into lines once (and again after each edit), so a lookup
// does not parse the text. Edits keep the text byte for byte outside the changed line.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string bytes);

  const std::string& Bytes() const { return bytes_; }

  std::string Value(std::string_view section, std::string_view key) const;
  // The key lines of the first section of that name, in file order (duplicates included).
  std::vector<IniEntry> Section(std::string_view section) const;
  bool HasSection(std::string_view section) const;

  // False, with the text unchanged, when the line could not be read back as written: a value
  // holding CR, LF or NUL; a section name holding them or ending in a broken double-byte
  // character; a key that is empty, holds '=', CR, LF or NUL, or starts with '[' or ';'.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string bytes_;
  std::vector<detail::IniLine> lines_;
};

// The app's built-in about block, or any other INI text that never touches the disk.
IniDocument ParseIni(std::string_view text);

// One INI file on disk.
//
// The file is read and parsed once; later reads use that parse for as long as the file's device,
// inode, size and modification time stay the same (one stat per access), and a write leaves its
// own result as the parse. A file larger than kMaxBytes is refused: it reads as empty, a write to
// it fails and leaves it as it is, and the handler set by OnTooLarge hears of it once per version
// of the file. A file that exists but cannot be read (or is no regular file) also reads as empty
// and refuses writes, so that a write never replaces content it could not see. Copies of an
// IniFile share one parse.
//
// Every write is atomic: the new content goes to a temporary file in the same directory, is
// flushed to the disk and then renamed over the file, so a crash leaves either the old or the
// new file, never half of one. The result tells whether the write reached the disk; on false the
// file is as it was and no temporary file is left behind. The directory is not created here.
class IniFile {
 public:
  // Far beyond any settings file the program writes; larger files are refused, not parsed.
  static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{1} << 20;
  using TooLargeHandler = std::function<void(const std::filesystem::path& path, std::uintmax_t size)>;

  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }
  bool Exists() const;

  std::string ReadValue(std::string_view section, std::string_view key) const;
  std::vector<IniEntry> ReadSection(std::string_view section) const;

  [[nodiscard]] bool WriteValue(std::string_view section, std::string_view key, std::string_view value) const;
  // Several keys of one section in one atomic write, applied in order as WriteValue would;
  // nothing is written when any of them is refused.
  [[nodiscard]] bool WriteValues(std::string_view section, const std::vector<IniEntry>& entries) const;

  // Told once per version of the file that is refused for its size (also for copies).
  void OnTooLarge(TooLargeHandler handler) const;

 private:
  struct Cache;
  // Brings the cache up to the file on disk; the cache's lock must be held.
  void Refresh(Cache& cache) const;

  std::filesystem::path path_;
  std::shared_ptr<Cache> cache_;
};

// Removes the temporary files of `path` that WriteFileAtomically left beside it when its process
// was killed between creating and renaming one: only those whose process is no longer alive (one
// still running may be about to rename its own). Nothing else in the folder is touched.
void RemoveStaleTemporaries(const std::filesystem::path& path);

// Replaces `path` with `bytes` atomically (temporary file, fsync, rename, fsync of the directory).
// An existing file keeps its permission bits; a new one gets 0666 less the umask.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tallowby::settings
