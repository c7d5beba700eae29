// SPDX-License-Identifier: GPL-3.0-or-later
// Every option a program's --help explains is the one its manual page, the README and its bash
// completion offer, no more and no fewer; and every program names its licence.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_notice.h"

namespace {

using Options = std::set<std::string>;

struct Output {
  std::string text;
  int status = -1;
};

Output RunProgram(const std::string& program, const std::string& argument) {
  Output out;
  const std::string command = "'" + program + "' " + argument + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.text.append(buffer.data(), n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(TALLOWBY_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "--name" at the start of `text`, without its value ("--port=N", "--port N", "--port`").
std::string LeadingOption(std::string_view text) {
  if (!text.starts_with("--")) return {};
  std::size_t end = 2;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
  return std::string(text.substr(0, end));
}

// The options --help explains: an indented line that starts with the option.
Options HelpOptions(const std::string& help) {
  Options options;
  for (const std::string& line : Lines(help)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos) continue;
    if (std::string option = LeadingOption(std::string_view(line).substr(start)); !option.empty()) {
      options.insert(option);
    }
  }
  return options;
}

// The options of a manual page: the tag line after each .TP of section OPTIONS.
Options ManPageOptions(const std::string& page) {
  Options options;
  bool inOptions = false;
  bool tagNext = false;
  for (std::string line : Lines(page)) {
    if (line.starts_with(".SH")) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP") {
      tagNext = true;
      continue;
    }
    if (!tagNext) continue;
    tagNext = false;
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    const std::size_t space = line.find(' ');
    if (line.starts_with(".") && space != std::string::npos) line.erase(0, space + 1);
    options.insert(LeadingOption(line));  // an empty one (a tag that is no option) shows in the diff
  }
  return options;
}

// The options in the first column of the tables of one section ("## heading") of a README.
Options ReadmeOptions(const std::string& readme, const std::string& heading) {
  Options options;
  bool inSection = false;
  for (const std::string& line : Lines(readme)) {
    if (line.starts_with("## ")) inSection = line == heading;
    if (!inSection || !line.starts_with("| `--")) continue;
    // The first cell ends at " | "; a bar inside it is escaped ("compact\|spaced").
    const std::string cell = line.substr(0, line.find(" | ", 1));
    for (std::size_t at = 0; (at = cell.find("`--", at)) != std::string::npos; ++at) {
      options.insert(LeadingOption(std::string_view(cell).substr(at + 1)));
    }
  }
  return options;
}

// The words of the completion's opts="..." list.
Options CompletionOptions(const std::string& script) {
  Options options;
  const std::size_t begin = script.find("opts=\"");
  if (begin == std::string::npos) return options;
  const std::size_t end = script.find('"', begin + 6);
  std::istringstream words(script.substr(begin + 6, end - begin - 6));
  for (std::string word; words >> word;) options.insert(word);
  return options;
}

std::string Difference(const Options& shown, const char* where, const Options& help) {
  std::string text;
  for (const std::string& option : help) {
    if (!shown.contains(option)) text += " " + option + " (not in " + where + ")";
  }
  for (const std::string& option : shown) {
    if (!help.contains(option)) text += " " + option + " (only in " + where + ")";
  }
  return text;
}

struct Program {
  const char* name;
  std::string path;
  const char* manPage;
  const char* readme;
  const char* readmeSection;
};

std::vector<Program> Programs() {
  std::vector<Program> programs = {
      {"tallowby-headless", TALLOWBY_HEADLESS_PROGRAM, "packaging/tallowby-headless.6", "README.md", "## Using it"},
      {"tallowby-server", TALLOWBY_SERVER_PROGRAM, "packaging/tallowby-server.6", "src/server/README.md", "## Running"},
  };
#ifdef TALLOWBY_GUI_PROGRAM
  programs.push_back({"tallowby", TALLOWBY_GUI_PROGRAM, "packaging/tallowby.6", "README.md", "## Using it"});
#else
  // The build without the GUI has no tallowby; its options are the headless program's.
  programs.push_back({"tallowby", TALLOWBY_HEADLESS_PROGRAM, "packaging/tallowby.6", "README.md", "## Using it"});
#endif
  return programs;
}

TEST(ProgramDocs, ManPageReadmeAndCompletionOfferTheOptionsOfHelp) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const Output help = RunProgram(program.path, "--help");
    ASSERT_EQ(help.status, 0);
    const Options options = HelpOptions(help.text);
    ASSERT_TRUE(options.contains("--help") && options.contains("--version")) << help.text;

    const Options man = ManPageOptions(ReadSourceFile(program.manPage));
    EXPECT_EQ(man, options) << program.manPage << ":" << Difference(man, program.manPage, options);
    const Options inReadme = ReadmeOptions(ReadSourceFile(program.readme), program.readmeSection);
    EXPECT_EQ(inReadme, options) << program.readme << ", " << program.readmeSection << ":"
                                 << Difference(inReadme, program.readme, options);
    const std::string completionFile = std::string("packaging/bash-completion/") + program.name;
    const Options completion = CompletionOptions(ReadSourceFile(completionFile));
    EXPECT_EQ(completion, options) << completionFile << ":" << Difference(completion, completionFile.c_str(), options);
  }
}

// The readers above find what they should in a small sample of each kind, so that an empty list
// on both sides cannot pass for agreement.
TEST(ProgramDocs, ReadersFindTheOptionsOfASample) {
  EXPECT_EQ(HelpOptions("Usage: x [--usage-only]\n  --port N   the port\n  --verbose\nprose --not-an-option\n"),
            (Options{"--port", "--verbose"}));
  EXPECT_EQ(ManPageOptions(".SH DESCRIPTION\n.TP\n.B \\-\\-elsewhere\n.SH OPTIONS\n.TP\n.BI \\-\\-db \" FILE\"\n"
                           "text \\-\\-not\n.TP\n.B \\-\\-verbose\n.TP\n.B 0\n.SH FILES\n"),
            (Options{"--db", "--verbose", ""}));
  EXPECT_EQ(ReadmeOptions("## A\n| `--a X` | a |\n## B\n| `--b` | b `--not` |\n| `x` | --c |\n"
                          "| `--d a\\|b`, `--e F` | d, e |\n",
                          "## B"),
            (Options{"--b", "--d", "--e"}));
  EXPECT_EQ(CompletionOptions("local opts=\"--a --b\n  --c\"\n"), (Options{"--a", "--b", "--c"}));
}

TEST(ProgramDocs, EveryProgramNamesItsVersionAndLicence) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const Output version = RunProgram(program.path, "--version");
    ASSERT_EQ(version.status, 0);
    EXPECT_TRUE(version.text.starts_with(std::string(std::string_view(program.path).substr(
                    program.path.rfind('/') + 1)) + " (Tallowby魔卡) " + tallowby::kProgramVersion + "\n"))
        << version.text;
    EXPECT_NE(version.text.find("GNU GPL version 3 or later"), std::string::npos) << version.text;
    EXPECT_NE(version.text.find("NO WARRANTY"), std::string::npos) << version.text;
    const Output help = RunProgram(program.path, "--help");
    EXPECT_NE(help.text.find("GNU GPL, version 3 or later"), std::string::npos) << help.text;
  }
}

}  // namespace
