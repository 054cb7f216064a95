// The options the tool's command line binds, compared with those its manual
// page, its help and the README name, in both directions, so that neither
// can gain an option the other lacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/campaign_line.h"
#include "cli/command_line.h"
#include "sandbox/command_line.h"

namespace tolumbra::cli {
namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// roff writes a dash as "\-".
std::string Unescaped(std::string text) {
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The manual page's options lists: every tagged paragraph (.TP) whose tag
// starts with a long option, as "--name".
std::set<std::string> ManPageListedOptions(const std::string& page) {
  std::set<std::string> names;
  std::istringstream lines(page);
  std::string line;
  bool tag = false;
  const std::regex option(R"(^\.B[IR]? +(--[a-z0-9][a-z0-9-]*))");
  while (std::getline(lines, line)) {
    if (tag) {
      std::smatch m;
      const std::string text = Unescaped(line);
      if (std::regex_search(text, m, option)) names.insert(m[1]);
    }
    tag = line.rfind(".TP", 0) == 0;
  }
  return names;
}

// The text between a section's heading and the next one.
std::string ManSection(const std::string& page, const std::string& name) {
  const size_t from = page.find("\n.SH " + name + "\n");
  EXPECT_NE(from, std::string::npos) << "no section " << name;
  if (from == std::string::npos) return {};
  const size_t to = page.find("\n.SH ", from + 1);
  return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::set<std::string> CampaignOptions() {
  std::set<std::string> names;
  for (const CampaignCommandSpec& command : CampaignCommands())
    for (const CampaignOptionName& option : CampaignOptionsOf(command.command))
      names.insert(option.name);
  return names;
}

// Whether `text` names `option` as a whole word ("--rate" is not named by
// "--rate-limit").
bool Names(const std::string& text, const std::string& option) {
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                                     text[at - 1] == '-');
    const bool after = end == text.size() ||
                       !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
    if (before && after) return true;
  }
  return false;
}

TEST(DocumentedOptions, ManPageListsExactlyTheOptionsTheCommandLineBinds) {
  std::set<std::string> bound = CampaignOptions();
  for (const std::string& name : ToolOptionNames()) bound.insert(name);
  ASSERT_THAT(bound, testing::Contains("--receivers"));
  ASSERT_THAT(bound, testing::Contains("--service-url"));

  const std::set<std::string> listed = ManPageListedOptions(ReadFile(TOLUMBRA_MAN_PAGE));
  for (const std::string& name : bound)
    EXPECT_TRUE(listed.contains(name)) << name << " is bound but not in the manual page's lists";
  for (const std::string& name : listed)
    EXPECT_TRUE(bound.contains(name)) << name << " is in the manual page's lists but not bound";
}

TEST(DocumentedOptions, EveryCampaignCommandIsInEverySynopsis) {
  const std::string page = ReadFile(TOLUMBRA_MAN_PAGE);
  const std::string synopsis = Unescaped(ManSection(page, "SYNOPSIS"));
  const std::string help = HelpText();
  const std::string toolUsage = help.substr(0, help.find("\n\n"));
  const std::string campaignHelp = CampaignHelp();
  for (const CampaignCommandSpec& command : CampaignCommands()) {
    const std::string name(command.name);
    EXPECT_TRUE(Names(synopsis, "campaign " + name)) << name << " missing from the man synopsis";
    EXPECT_TRUE(Names(toolUsage, name)) << name << " missing from tolumbra --help's usage:\n"
                                        << toolUsage;
    EXPECT_TRUE(Names(campaignHelp, "campaign " + name))
        << name << " missing from tolumbra campaign --help";
  }
}

// The usage of `tolumbra campaign --help`: each command's lines name every
// option its subcommand binds, and no option it does not.
TEST(DocumentedOptions, CampaignUsageNamesEachCommandsOwnOptions) {
  const std::string usage(CampaignUsage().substr(0, CampaignUsage().find("\n\n")));
  // Each command's part runs from its "campaign NAME" to the next one's.
  std::vector<std::pair<std::string, std::string>> parts;  // command, its lines
  const std::regex head(R"(campaign ([a-z]+))");
  std::string last;
  size_t lastAt = 0;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), head);
       it != std::sregex_iterator(); ++it) {
    if (!last.empty()) parts.emplace_back(last, usage.substr(lastAt, it->position() - lastAt));
    last = (*it)[1];
    lastAt = it->position();
  }
  if (!last.empty()) parts.emplace_back(last, usage.substr(lastAt));

  const std::set<std::string> global = [] {
    std::vector<std::string> names = ToolOptionNames();
    return std::set<std::string>(names.begin(), names.end());
  }();
  for (const CampaignCommandSpec& command : CampaignCommands()) {
    std::string lines;
    for (const auto& [name, text] : parts)
      if (name == command.name) lines += text;
    ASSERT_FALSE(lines.empty()) << command.name << " has no usage line";
    std::set<std::string> own;
    for (const CampaignOptionName& option : CampaignOptionsOf(command.command)) {
      own.insert(option.name);
      EXPECT_TRUE(Names(lines, option.name))
          << "campaign " << command.name << "'s usage lacks " << option.name << ":\n" << lines;
    }
    const std::regex named(R"(--[a-z0-9][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), named);
         it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(own.contains(it->str()) || global.contains(it->str()))
          << "campaign " << command.name << "'s usage names " << it->str()
          << ", which it does not take";
  }
}

TEST(DocumentedOptions, ReadmeNamesEveryCampaignCommandAndOption) {
  const std::string readme = ReadFile(TOLUMBRA_README);
  for (const CampaignCommandSpec& command : CampaignCommands())
    EXPECT_TRUE(Names(readme, "campaign " + std::string(command.name)))
        << "the README never shows campaign " << command.name;
  for (const std::string& option : CampaignOptions())
    EXPECT_TRUE(Names(readme, option)) << "the README never names " << option;
}

TEST(DocumentedOptions, SandboxManPageAndHelpNameExactlyItsOptions) {
  const std::vector<std::string> names = sandbox::SandboxOptionNames();
  const std::set<std::string> bound(names.begin(), names.end());
  ASSERT_THAT(bound, testing::Contains("--port"));

  const std::string page = ReadFile(TOLUMBRA_SANDBOX_MAN_PAGE);
  const std::set<std::string> listed = ManPageListedOptions(page);
  const std::string synopsis = Unescaped(ManSection(page, "SYNOPSIS"));
  const std::string usage(sandbox::SandboxUsage());
  for (const std::string& name : bound) {
    EXPECT_TRUE(listed.contains(name)) << name << " is bound but not in the manual page's list";
    EXPECT_TRUE(Names(synopsis, name)) << name << " is bound but not in the manual page's synopsis";
    // What --help prints need not name --help.
    if (name != "--help")
      EXPECT_TRUE(Names(usage, name)) << name << " is bound but not in tolumbra-sandbox --help";
  }
  for (const std::string& name : listed)
    EXPECT_TRUE(bound.contains(name)) << name << " is in the manual page's list but not bound";
}

}  // namespace
}  // namespace tolumbra::cli
