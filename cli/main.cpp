// kalvora-check: asks the availability service about names given on the command line or read from
// standard input, and writes each answer as it arrives.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "cli/checkclient.h"
#include "cli/exitstatus.h"
#include "cli/namelist.h"
#include "cli/outputwriter.h"
#include "cli/progressline.h"
#include "cli/resultformat.h"
#include "cli/tldchoice.h"
#include "config/kalvora_config.h"
#include "net/service_urls.h"

namespace {

using namespace kalvora::cli;

// The name column is as wide as the longest name known in advance, within these bounds: narrow names
// still get a readable column, a very long one does not push the verdicts off the screen.
constexpr std::size_t kMinNameWidth = 16;
constexpr std::size_t kMaxNameWidth = 48;

void Complain(const std::string& text) {
    std::cerr << "kalvora-check: " << text << '\n';
}

void Count(Tally& tally, Verdict verdict) {
    switch (verdict) {
        case Verdict::Free:
            ++tally.free;
            break;
        case Verdict::Taken:
            ++tally.taken;
            break;
        case Verdict::Undecided:
            ++tally.undecided;
            break;
    }
}

int UsageFailure(const std::string& text) {
    Complain(text);
    std::cerr << "Try 'kalvora-check --help'.\n";
    return kUsageError;
}

bool ColorWanted() {
    const char* term = std::getenv("TERM");
    return std::getenv("NO_COLOR") == nullptr && term != nullptr && std::strcmp(term, "dumb") != 0;
}

FormatSettings ChooseFormat(const Options& options, const std::vector<std::string>& names) {
    FormatSettings format;
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    format.form = options.form.value_or(terminal ? OutputForm::Table : OutputForm::Plain);
    format.freeOnly = options.freeOnly;
    format.color = terminal && ColorWanted();
    format.nameWidth = kMinNameWidth;
    for (const std::string& name : names) {
        format.nameWidth = std::max(format.nameWidth, std::min(DisplayWidth(name) + 2, kMaxNameWidth));
    }
    return format;
}

int Main(int argc, char** argv) {
    const std::string defaultService = kalvora::net::ServiceHost();
    auto read = ReadOptions(argc, argv, defaultService);
    if (auto* error = std::get_if<UsageError>(&read)) {
        return UsageFailure(error->message);
    }
    const Options& options = std::get<Options>(read);
    if (options.help) {
        std::cout << HelpText(defaultService);
        return kAllDecided;
    }
    if (options.version) {
        std::cout << "kalvora-check " << kalvora::config::kVersion << '\n';
        return kAllDecided;
    }

    ClientSettings client;
    client.serviceUrl = options.serviceUrl;
    client.userAgent =
        std::string(kalvora::config::kMakerName) + " kalvora-check/" + std::string(kalvora::config::kVersion);

    std::vector<std::string> tlds;
    if (!options.tlds.empty()) {
        auto chosen = ChooseTlds(options.tlds, client);
        if (auto* error = std::get_if<UsageError>(&chosen)) {
            return UsageFailure(error->message);
        }
        auto& choice = std::get<TldChoice>(chosen);
        if (!choice.note.empty()) {
            Complain(choice.note);
        }
        tlds = std::move(choice.tlds);
    }

    Tally tally;
    std::unique_ptr<NameSource> source;
    std::vector<std::string> stdinProblems;
    FormatSettings format;
    if (options.NamesFromStdin()) {
        if (::isatty(STDIN_FILENO) == 1) {
            std::cerr << "kalvora-check: reading names from the terminal, one a line (Ctrl-D ends)\n";
        }
        source = std::make_unique<LineSource>(
            STDIN_FILENO, [&](std::string_view line, std::vector<std::string>& out) {
                const std::size_t before = stdinProblems.size();
                ExpandName(line, tlds, out, stdinProblems);
                for (std::size_t i = before; i < stdinProblems.size(); ++i) {
                    Complain(stdinProblems[i]);
                    ++tally.leftOut;
                }
            });
        format = ChooseFormat(options, {});
    } else {
        NameList list = BuildNames(options, tlds);
        if (!list.problems.empty()) {
            for (const std::string& problem : list.problems) {
                Complain(problem);
            }
            return UsageFailure("nothing was asked");
        }
        format = ChooseFormat(options, list.names);
        source = std::make_unique<ListSource>(std::move(list.names));
    }

    OutputWriter out(STDOUT_FILENO);
    ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    const std::optional<std::size_t> total = source->Total();
    // Answers that arrive together (one block from the network) are written together, at once.
    std::string pending = FormatHeader(format);
    const auto flush = [&] {
        if (pending.empty()) {
            return true;
        }
        progress.Clear();
        const bool written = out.Write(pending);
        pending.clear();
        return written;
    };
    RunOutcome outcome;
    if (flush()) {
        outcome = RunChecks(
            client, *source,
            [&](const CheckResult& result) {
                Count(tally, result.verdict);
                pending += FormatResult(format, result);
                return true;
            },
            [&](const std::string& name, const std::string& reason) {
                flush();
                Complain(name + ": invalid name: " + reason);
                ++tally.leftOut;
            },
            [&](std::size_t taken, std::size_t done) {
                const bool written = flush();
                progress.Update(done, total.value_or(taken));
                return written;
            });
    }
    flush();
    progress.Clear();

    if (out.ReaderGone()) {
        // The reader has what it wanted (`| head -1`): end as a program killed by SIGPIPE does, quietly.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        return kAllDecided;
    }
    if (out.Error()) {
        Complain(std::string("cannot write the results: ") + std::strerror(*out.Error()));
        tally.outputFailed = true;
    }
    if (const auto* lines = dynamic_cast<const LineSource*>(source.get()); lines && lines->ReadError()) {
        Complain(std::string("cannot read standard input: ") + std::strerror(*lines->ReadError()));
        ++tally.leftOut;
    }
    if (outcome.unreachable) {
        Complain(outcome.error);
        tally.unreachable = true;
    }
    return StatusOf(tally);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away shows as EPIPE on the next write, so the run can end in order.
    std::signal(SIGPIPE, SIG_IGN);
    return Main(argc, argv);
}
