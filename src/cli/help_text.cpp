#include "cli/help_text.h"

#include "cli/call_arguments.h"
#include "contract/contract.h"

namespace tolumbra::cli {

namespace {

// A type without a command line form gives an empty string. As there is no default label, a
// compiler that checks enum switches can point out a newly added type.
std::string_view ValueForm(XsType type) {
  switch (type) {
    case XsType::String: return "TEXT";
    case XsType::Long: return "INT64";
    case XsType::Int: return "INT32";
    case XsType::Short: return "INT16";
    case XsType::ArrayOfString: return "TEXT,...";
    case XsType::ArrayOfLong: return "INT64,...";
    case XsType::ArrayOfInt: return "INT32,...";
    case XsType::ArrayOfApiReceive: break;
  }
  return "";
}

// Types that no case covers give an empty string, which HelpText would print as a bare "result:"
// line.
std::string_view ResultForm(XsType type) {
  switch (type) {
    case XsType::Long: return "one number";
    case XsType::ArrayOfLong: return "one message id per line";
    case XsType::ArrayOfInt: return "one number per line";
    case XsType::ArrayOfApiReceive: return "one message per line: messageid, message, sender, receptor, date, date as UTC ISO 8601 (tab-separated)";
    default: return "";
  }
}

constexpr size_t kWidth = 79;

// Appends `words` to `text`, whose current line is `column` long, breaking
// lines at blanks so that none is longer than kWidth; continuation lines are
// indented by `indent`.
void AppendWrapped(std::string& text, size_t column, std::string_view words, size_t indent) {
  // With column 28 there is room for 51 characters. A blank at index 51 is still a good break,
  // since the 51 characters before it fill the line to exactly 79.
  while (!words.empty()) {
    const size_t room = kWidth > column ? kWidth - column : 0;
    size_t cut = words.size();
    if (cut > room) {
      cut = words.rfind(' ', room);
      // No blank fits within the room, so the word is too long for the line. It is kept whole and
      // the break moves to the next blank, or to the end of the text.
      if (cut == std::string_view::npos || cut == 0) cut = words.find(' ');
      if (cut == std::string_view::npos) cut = words.size();
    }
    text += words.substr(0, cut);
    words.remove_prefix(cut);
    if (!words.empty()) {
      words.remove_prefix(1);  // the blank at the break
      text += '\n' + std::string(indent, ' ');
      column = indent;
    }
  }
  text += '\n';
}

}  // namespace

// Pads the name to column 28: "  --wsdl LOCATION" is 17 characters long and gets 11 blanks. A head
// of 28 or more would leave no blank before the help, so the help then starts on the next line.
void AppendOptionHelp(std::string& text, std::string_view name, std::string_view valueName,
                      std::string_view help) {
  constexpr size_t kHelpColumn = 28;
  std::string head = "  ";
  head.append(name);
  if (!valueName.empty()) head.append(1, ' ').append(valueName);
  if (head.size() < kHelpColumn)
    head.append(kHelpColumn - head.size(), ' ');
  else
    head.append(1, '\n').append(kHelpColumn, ' ');
  text += head;
  AppendWrapped(text, kHelpColumn, help, kHelpColumn);
}

std::string HelpHead() {
  std::string text =
      "Usage: tolumbra [options] OPERATION [NAME=VALUE ...]\n"
      "       tolumbra [options] campaign start|resume|track|report|settle|cancel\n"
      "                JOURNAL ...\n"
      "         (one text to many receivers: tolumbra campaign --help)\n"
      "       tolumbra [options] operations\n"
      "         (the operations and parameters the service's description lists)\n"
      "\n"
      "Calls one operation of the Tolumbra SMS service and prints its result, then\n"
      "one line with the status code and status text.\n"
      "\n"
      "Operations (letter case ignored) and their parameters (in/out: status,\n"
      "statusmessage); a parameter left out is empty or zero:\n";
  for (const auto& op : contract::Operations()) {
    text += "  ";
    text += op.name;
    text += '\n';
    std::string line = "     ";
    for (const auto& p : op.params) {
      std::string item(1, ' ');
      item.append(CommandLineName(p)).append(1, '=').append(ValueForm(p.type));
      if (line.size() + item.size() > 79) {
        text += line + '\n';
        line = "     ";
      }
      line += item;
    }
    text += line + '\n';
    text += "      result: ";
    AppendWrapped(text, 14, ResultForm(op.resultType), 14);
  }
  text +=
      "\n"
      "Values:\n"
      "  A list takes comma-separated items and may be repeated (\\, is a comma\n"
      "  inside an item, \\\\ a backslash). Integers are decimal or hexadecimal\n"
      "  ($FF, 0xFF) within the type's range.\n"
      "  Any value may be given as @FILE (read from FILE) or - (read from standard\n"
      "  input, for one value only, asked for without echo on a terminal); one\n"
      "  trailing line break is removed. @@TEXT stands for @TEXT. apikey and\n"
      "  password are taken from TOLUMBRA_APIKEY and TOLUMBRA_PASSWORD when not\n"
      "  given. Secrets never appear in --dump or error messages. Received texts\n"
      "  are printed as sent, control characters escaped (\\n, \\x1B, ...).\n";
  return text;
}

std::string_view HelpFooter() {
  return "\n"
         "Without --endpoint the service description is read first (description mode).\n"
         "The service URL is --service-url's, else TOLUMBRA_SERVICE_URL's when set, else\n"
         "the build's; the line after this help names the one in effect.\n"
         "\n"
         "Exit status: 0 the call returned (whatever the service's status, unless\n"
         "--fail-status), 1 the call failed, 2 usage error, 3 the call was aborted,\n"
         "4 with --fail-status: the call returned a status other than 0.\n";
}

}  // namespace tolumbra::cli
