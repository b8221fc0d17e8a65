#pragma once
// Reads one WHOIS answer: free text from a server that words "not found" its own way. Only a line
// that is exactly one of the server's not-found texts, in an answer that ended normally, carries no
// limit text, no registered text or registration data on any line, and names no other name, counts
// as "not found".

#include "service/whois/whois_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvora::service::whois {

// How one exchange with a WHOIS server ended.
enum class WhoisTransport { Closed, TimedOut, Refused, Reset, TooLong, Unreachable, Failed };

struct WhoisReply {
    std::string text;  // the bytes received, any encoding
    WhoisTransport transport = WhoisTransport::Closed;
    std::string detail;  // what went wrong, for the reason; empty when closed normally
};

enum class WhoisReading { NotFound, Registered, Limited, Undecided };

struct WhoisResult {
    WhoisReading reading = WhoisReading::Undecided;
    std::string reason;  // why it is Limited or Undecided; never contains the answer's bytes
    // A complete answer in which none of the server's texts was found: its wording may have changed.
    bool unrecognised = false;
};

WhoisResult ReadWhoisAnswer(const WhoisEntry& server, std::string_view name, const WhoisReply& reply);

// Every run of blanks and tabs turned into one blank, none at either end: the form in which lines
// of an answer and table texts are compared. Carriage returns stay: one inside a line is no blank.
std::string FoldBlanks(std::string_view text);

// The answer's lines without their line ends (LF, or CR LF), blanks folded; a CR anywhere else stays.
std::vector<std::string> WhoisAnswerLines(std::string_view text);

// "not found", "registered", "limit notice" or "undecided".
const char* WhoisReadingWord(WhoisReading reading);

// Whether the folded `line` is the whole of the table text `text`, its "%s" standing for `name`
// (in any letter case).
bool LineIsText(std::string_view line, std::string_view text, std::string_view name);

// A short fingerprint of the answer's shape, never of its bytes (which may hold personal data):
// its line count and a hash of the kind of each line (blank, comment, "key: value" with its key,
// other text).
std::string WhoisShapeFingerprint(std::string_view text);

// The answer made safe to show: printable ASCII, line ends and tabs, and valid UTF-8 kept; any other
// byte becomes U+FFFD.
std::string DisplayableWhoisText(std::string_view text);

}  // namespace kalvora::service::whois
